/*
 * Turns command-line arguments into help, version and error messages, and opens, checks and closes
 * the streams that a program works on. The message methods of Program hand back an exit status, so
 * a caller can print and leave main in one return statement, while the stream functions print
 * through Program and return a bool. For an output file the order matters: open the Input, call
 * refuse_output_over_input, then create_output, write, and end with finish_output.
 */
#include "cli.h"

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace mh::cli {

// Name, usage and help are kept as views and argv as a pointer, so what they refer to must outlive
// the Program. Without an argv[0], the usage line falls back to name.
Program::Program(std::string_view name, std::string_view usage, int argc, char* argv[],
                 std::string_view help)
    : name_(name),
      usage_(usage),
      help_(help),
      invoked_(argc > 0 && argv[0] != nullptr ? argv[0] : std::string(name)),
      argc_(argc),
      argv_(argv) {}

std::string Program::usage_line() const {
    return "Usage " + invoked_ + " " + std::string(usage_) + "\n";
}

std::optional<int> Program::help_or_version() const {
    if (argc_ != 2) return std::nullopt;
    const std::string_view arg = argv_[1];
    if (arg == "--version") {
        print_version();
        return 0;
    }
    if (arg == "-h" || arg == "--help") {
        print_help();
        return 0;
    }
    return std::nullopt;
}

void Program::print_help() const { std::cout << usage_line() << help_; }

void Program::print_version() const { std::cout << name_ << ' ' << MH_VERSION << '\n'; }

int Program::usage_mistake(std::string_view reason) const {
    std::cout.flush();
    std::cerr << name_ << ": " << reason << "; " << usage_line();
    return kUsageError;
}

int Program::usage_mistake() const {
    std::cout.flush();
    std::cerr << usage_line();
    return kUsageError;
}

int Program::unknown_option(std::string_view option) const {
    return usage_mistake("unknown option " + std::string(option));
}

int Program::usage_mistake_to_stdout() const {
    std::cout << usage_line();
    return kUsageError;
}

int Program::report(std::string_view file, std::string_view reason, int status) const {
    std::cout.flush();
    std::cerr << name_ << ": " << file << ": " << reason << '\n';
    return status;
}

int Program::fail(std::string_view file, std::string_view reason) const {
    return report(file, reason, kUsageError);
}

// "-5" counts as an option too, so a program that takes negative numbers must test for them first.
bool is_option(std::string_view argument) { return argument.size() > 1 && argument[0] == '-'; }

std::string errno_text(int error) { return std::generic_category().message(error); }

bool Input::open(const Program& program, std::string_view argument, char* buffer,
                 std::size_t buffer_size) {
    from_stdin_ = argument == "-";
    name_ = from_stdin_ ? "standard input" : std::string(argument);
    // Standard input is compared with the output through the file it comes from.
    path_ = from_stdin_ ? "/dev/stdin" : std::string(argument);
    if (from_stdin_) return true;
    // With an error code the test does not throw; a missing path gives false and goes on to the
    // open below, which reports the reason.
    std::error_code ec;
    if (std::filesystem::is_directory(path_, ec)) {
        program.fail(name_, "is a directory");
        return false;
    }
    // The buffer has to be set before the file is opened to take effect, and must stay alive while
    // the file is read.
    if (buffer != nullptr)
        file_.rdbuf()->pubsetbuf(buffer, static_cast<std::streamsize>(buffer_size));
    file_.open(path_, std::ios::binary);
    if (!file_) {
        program.fail(name_, "cannot open: " + errno_text());
        return false;
    }
    return true;
}

std::istream& Input::stream() { return from_stdin_ ? std::cin : file_; }

bool Input::is_same_file(const std::string& path) const {
    std::error_code ec;
    // A path that does not exist gives false through the error code, so a new output file is
    // accepted.
    return std::filesystem::equivalent(path_, path, ec);
}

void Input::close() {
    if (!from_stdin_) file_.close();
}

// Must run before create_output, whose truncation would already have emptied the input.
bool refuse_output_over_input(const Program& program, const Input& input, const std::string& path) {
    if (!input.is_same_file(path)) return false;
    program.fail(path, "is the input file; refusing to overwrite it");
    return true;
}

bool create_output(const Program& program, const std::string& path, std::ofstream& out) {
    out.open(path, std::ios::binary | std::ios::trunc);
    if (out) return true;
    program.fail(path, "cannot create: " + errno_text());
    return false;
}

bool finish_stdout(const Program& program) {
    if (std::cout.flush()) return true;
    std::cerr << program.name() << ": standard output: cannot write: " << errno_text() << '\n';
    return false;
}

bool finish_output(const Program& program, const std::string& path, std::ofstream& out) {
    // Closing writes out what is still buffered, and a failure from an earlier write stays set in
    // the stream, so one test here covers both.
    out.close();
    if (out) return true;
    program.fail(path, "cannot write: " + errno_text());
    return false;
}

}  // namespace mh::cli
