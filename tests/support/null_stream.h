// An output stream that formats everything and keeps nothing, for driving
// writers in fuzz targets and benchmarks without measuring a real device.
#pragma once

#include <ostream>
#include <streambuf>

namespace mh::testing {

class NullBuffer : public std::streambuf {
protected:
    int_type overflow(int_type ch) override { return traits_type::not_eof(ch); }
    std::streamsize xsputn(const char_type*, std::streamsize count) override { return count; }
};

class NullStream : public std::ostream {
public:
    NullStream() : std::ostream(&buffer_) {}

private:
    NullBuffer buffer_;
};

}  // namespace mh::testing
