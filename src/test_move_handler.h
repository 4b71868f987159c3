// The move_handler program: reads the positions before and after a move from
// one file, writes the move text to another, and traces its work.
#pragma once

namespace mh {

// Runs the program; returns the exit status: 0 a move was written, 1 no move
// was determined (the output file is left empty), 2 a usage or file error.
int move_handler_main(int argc, char* argv[]);

}  // namespace mh
