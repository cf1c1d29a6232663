// scarpix-host called in process for the tests, and the ordinary input files
// a new user would have: LF point files and triangle files of planes.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/base/host_error.h"
#include "host/cli/host_cli.h"

namespace scarpix::testing {

struct HostRun {
    int code;
    std::string out;
    std::string err;
};

/// Runs scarpix-host with exactly the arguments; `input` is what it finds on
/// its standard input.
/// Runs `write` in a child process that may write at most `limit` bytes to
/// any file (a full disk, SIGXFSZ ignored); true when it was refused as a
/// HostError.
inline bool RefusedUnderSizeLimit(rlim_t limit, const std::function<void()>& write) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &size) != 0) ::_exit(2);
        try {
            write();
        } catch (const host::HostError&) {
            ::_exit(0);
        }
        ::_exit(1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline HostRun CallHost(const std::vector<std::string>& arguments, const std::string& input = "") {
    std::istringstream in(input);
    std::streambuf* const previous = std::cin.rdbuf(in.rdbuf());
    std::ostringstream out, err;
    const int code = host::HostMain(arguments, out, err);
    std::cin.rdbuf(previous);
    return {code, out.str(), err.str()};
}

/// As CallHost, with the built scarpix given to `run`, the one command that
/// runs it (the whole jobs run in the host's process).
inline HostRun RunHost(std::vector<std::string> arguments, const std::string& input = "") {
    const std::string& command = arguments.empty() ? std::string() : arguments[0];
    if (command == "run") {
        arguments.insert(arguments.end(), {"--scarpix", SCARPIX_EXECUTABLE});
    }
    return CallHost(arguments, input);
}

/// A point file as people write it: LF line ends, x y z a line, no header;
/// the nodes of a `columns` x `rows` lattice `spacing` apart, z = height(x, y),
/// each shifted a little so that no four points lie on one circle.
inline std::string LatticePoints(int columns, int rows, double spacing,
                                 const std::function<double(double, double)>& height) {
    std::string file;
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            const double x = i * spacing + 0.125 * ((i * 7 + j * 3) % 5);
            const double y = j * spacing + 0.125 * ((i * 2 + j * 5) % 7);
            std::ostringstream line;
            line << x << " " << y << " " << height(x, y) << "\n";
            file += line.str();
        }
    }
    return file;
}

/// A triangle file of nine values a line (LF): each cell of a `cells` x
/// `cells` grid of side `side` from (x0, y0) split into two counter-clockwise
/// triangles, z = height(x, y); a label column when `label` is given.
inline std::string GridTriangles(int cells, double side, double x0, double y0,
                                 const std::function<double(double, double)>& height,
                                 const std::string& label = "") {
    std::string file = label.empty() ? "" : "x1,y1,z1,x2,y2,z2,x3,y3,z3,label\n";
    const char* separator = label.empty() ? " " : ",";
    const auto corner = [&](double x, double y) {
        std::ostringstream text;
        text << x << separator << y << separator << height(x, y);
        return text.str();
    };
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            const double xl = x0 + i * side, xr = xl + side, yl = y0 + j * side, yh = yl + side;
            const std::string end = label.empty() ? "\n" : std::string(",") + label + "\n";
            file += corner(xl, yl) + separator + corner(xr, yl) + separator + corner(xr, yh) + end;
            file += corner(xl, yl) + separator + corner(xr, yh) + separator + corner(xl, yh) + end;
        }
    }
    return file;
}

}  // namespace scarpix::testing
