// Command-line conventions shared by the programs: --help and --version,
// the usage line (standard output when asked for, standard error after a
// mistake, status 2), "-" for standard input, one-line error messages naming
// the file, and an output file that must not be the input.
#pragma once

#include <cerrno>
#include <fstream>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace mh::cli {

inline constexpr int kUsageError = 2;  // wrong arguments, unreadable input, unwritable output

class Program {
public:
    // name: for messages and --version; usage: the arguments after the
    // program's name in the usage line, e.g. "file.in file.out"; help: more
    // lines that --help prints after the usage line (each ending in "\n").
    Program(std::string_view name, std::string_view usage, int argc, char* argv[],
            std::string_view help = {});

    // The usage line, "Usage PROGRAM ARGUMENTS", with the name as invoked.
    [[nodiscard]] std::string usage_line() const;
    // The status for --help, -h or --version as the only argument (after
    // printing the usage line or "NAME VERSION" to standard output); empty
    // for any other arguments.
    [[nodiscard]] std::optional<int> help_or_version() const;
    // --help and --version: the usage line and the help lines, or
    // "NAME VERSION", on standard output.
    void print_help() const;
    void print_version() const;
    // A mistake in the arguments: the usage line on standard error; status 2.
    int usage_mistake() const;
    // The same, saying what the mistake is: "NAME: REASON; Usage ...".
    int usage_mistake(std::string_view reason) const;
    // An option the program does not know: "NAME: unknown option OPTION;
    // Usage ..." on standard error; status 2.
    int unknown_option(std::string_view option) const;
    // A mistake where the program's design prints the usage line to
    // standard output; status 2.
    int usage_mistake_to_stdout() const;

    // "NAME: FILE: REASON" on standard error (standard output flushed
    // first, so that the two keep their order); status 2.
    int fail(std::string_view file, std::string_view reason) const;
    // The same with another status.
    int report(std::string_view file, std::string_view reason, int status) const;

    [[nodiscard]] std::string_view name() const { return name_; }

private:
    std::string_view name_;
    std::string_view usage_;
    std::string_view help_;
    std::string invoked_;
    int argc_;
    char** argv_;
};

// Whether a command-line argument is an option: it starts with "-" and is
// not "-" alone (standard input).
[[nodiscard]] bool is_option(std::string_view argument);

// The reason of a failed system call (by default the latest), as in "No such
// file or directory".
[[nodiscard]] std::string errno_text(int error = errno);

// An input named on the command line: "-" is standard input (then called
// "standard input" in messages), anything else a file opened in binary mode.
class Input {
public:
    // Opens the input; false after a one-line message (a directory, a file
    // that cannot be opened). A file is read through buffer when one is given
    // (a larger buffer for long inputs).
    bool open(const Program& program, std::string_view argument, char* buffer = nullptr,
              std::size_t buffer_size = 0);

    [[nodiscard]] std::istream& stream();
    // The input's name for messages.
    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] bool from_stdin() const { return from_stdin_; }
    // Whether path names the same file as the input (for standard input,
    // the file or device it is redirected from).
    [[nodiscard]] bool is_same_file(const std::string& path) const;
    void close();

private:
    std::string name_;
    std::string path_;
    bool from_stdin_ = false;
    std::ifstream file_;
};

// Refuses an output that names the input: true after the message.
bool refuse_output_over_input(const Program& program, const Input& input, const std::string& path);

// Creates (or truncates) the output file; false after a one-line message.
bool create_output(const Program& program, const std::string& path, std::ofstream& out);

// Flushes standard output and checks that it was all written; false after
// a one-line message ("NAME: standard output: cannot write: ...").
bool finish_stdout(const Program& program);

// Closes the output and checks that everything reached it; false after a
// one-line message.
bool finish_output(const Program& program, const std::string& path, std::ofstream& out);

}  // namespace mh::cli
