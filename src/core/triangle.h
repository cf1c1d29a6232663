// The corner and triangle records that the commands read, compute with and
// write, in single or double precision as each command works.
#pragma once

namespace scarpix {

template <typename Real>
struct Corner {
    Real x;
    Real y;
    Real z;
};

/// Three corners in the order of the triangle record.
template <typename Real>
struct Triangle {
    Corner<Real> p1;
    Corner<Real> p2;
    Corner<Real> p3;
};

}  // namespace scarpix
