// The bytes of a tile's result: values as the machine holds them, read back
// in turn with a check that none runs past the end.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>

namespace scarpix::host {

template <typename Value>
void Put(std::string& bytes, const Value& value) {
    static_assert(std::is_trivially_copyable_v<Value>);
    const std::size_t at = bytes.size();
    bytes.resize(at + sizeof value);
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// Reads a result's values in turn; false once it runs past the end.
struct Reader {
    const std::string& bytes;
    std::size_t at = 0;
    bool ok = true;
    template <typename Value>
    Value Get() {
        Value value{};
        if (!ok || bytes.size() - at < sizeof value) {
            ok = false;
            return value;
        }
        std::memcpy(&value, bytes.data() + at, sizeof value);
        at += sizeof value;
        return value;
    }
};

}  // namespace scarpix::host
