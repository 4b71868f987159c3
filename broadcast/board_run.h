// Following one board as replay --board does: live from its device until a
// signal, or from a recording of such a run, giving the same events. The
// follower is made at the first observation, for a board of pieces or of
// occupancy as the board turns out to be.
#pragma once

#include <csignal>
#include <span>
#include <string>
#include <string_view>

#include "board_reader.h"
#include "follower.h"
#include "game_following.h"

namespace mh {

struct BoardRun {
    BoardKind kind = BoardKind::Dgt;
    std::string path;    // the device, or a recording
    std::string record;  // live: the bytes and their times go to this file
    BoardOptions board;
    FollowerOptions follow;  // the source is chosen by the board
};

struct BoardRunResult {
    // What ended the run early (a file that cannot be read or written), and
    // that file.
    std::string error;
    std::string error_file;
    bool followed = false;  // a game started
    int unexplained = 0;
};

// "KIND:PATH" as --board takes it; empty, with *why, when it is not one.
[[nodiscard]] std::optional<BoardRun> board_run_from_text(std::string_view text, std::string* why);

// Follows the board on run.path until `stop` is set (woken by `wake_fd`
// becoming readable, -1: none): the board lost is retried, the game kept.
BoardRunResult follow_live_board(const BoardRun& run, BoardRunOutput& output,
                                 const volatile std::sig_atomic_t& stop, int wake_fd);
// Follows a recording made by a live run, as that run went.
BoardRunResult follow_recorded_board(const BoardRun& run, BoardRunOutput& output);
// The one or the other, as run.path is a recording or not.
BoardRunResult follow_board(const BoardRun& run, BoardRunOutput& output,
                            const volatile std::sig_atomic_t& stop, int wake_fd);

}  // namespace mh
