// game_positions: the positions of a game given in SAN, or of random games,
// as settled positions, as an electronic board reports every change, or as a
// camera's frames, with the noise of real boards; input for replay, its
// tests and the accuracy bench. `game_positions --help` lists the options;
// docs/feeds.md describes each kind of noise. Every choice follows the seed.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli.h"
#include "feed.h"
#include "fen.h"
#include "notation.h"
#include "random_game.h"

namespace {

using namespace mh;
using namespace mh::feeds;

constexpr std::string_view kArguments = "[OPTIONS] SCORE|-  (or --random PLIES)";

constexpr std::string_view kHelp =
    "Writes the positions of the game whose moves SCORE gives in SAN (move numbers,\n"
    "results and lines starting with \"[\" or \"#\" skipped), or of a random game.\n"
    "Forms and games:\n"
    "  --fen | --placement | --occupancy  FEN lines, placements, or 64 cells 0/1\n"
    "                    (default: position texts)\n"
    "  --flip            boards from Black's side\n"
    "  --times           \"@SECONDS \" before every line\n"
    "  --start FEN       the game starts from FEN\n"
    "  --seed N          every random choice follows N (default 1)\n"
    "  --random PLIES    a random game of up to PLIES moves, no SCORE\n"
    "  --promotions queen|any  a random game's promotions (default queen)\n"
    "  --bias KIND=W,... a random game's moves of a kind W times as likely; KIND\n"
    "                    pawn, castling, en-passant or promotion\n"
    "  --begin-at PLIES  the feed begins after the game's first PLIES moves\n"
    "  --glitch KIND     once into a random game: knocked, set-up, undo or reset\n"
    "                    (with --changes or --camera)\n"
    "  --score FILE, --uci FILE  the moves shown, in SAN, or in UCI a line a game\n"
    "  --starts FILE     the FEN each game shown starts from, a line a game\n"
    "  --noise-log FILE  the noise and glitches made, a JSON object a line\n"
    "An electronic board (--changes: the board after every lift and set-down):\n"
    "  --bounce P        a change reads new, old, new\n"
    "  --brush P         a neighbour brushed off and back while a piece moves\n"
    "  --captures mixed|victim-first|any|never-empty  a capture's order (also with\n"
    "                    --camera)\n"
    "  --castling mixed|king-first|rook-first|king-held|any  castling's order\n"
    "  --slide P         a piece slid over the squares on its way\n"
    "  --holds MIN,MAX   seconds a piece is held in the hand\n"
    "  --blitz P         a fast player's pace; the reply's lift before the set-down\n"
    "  --poll HZ         the driver reports the board once a poll\n"
    "  --missed-set-downs P  a set-down not sensed for 0.3 to 6 s\n"
    "  --dead-sensor     one square reads the same all game\n"
    "A camera (--camera: placements, timed frames):\n"
    "  --fps F           frames a second (default 5)\n"
    "  --still MIN,MAX   frames a position stands (default 5,25)\n"
    "  --untimed         frames without their times\n"
    "  --misread P       a frame with one misread square\n"
    "  --square-error P  each occupied square of a frame misread\n"
    "  --error-squares occupied|all  the squares --square-error misreads\n"
    "  --persistent P    a standing position with one square always misread\n"
    "  --piece-misread P a piece set down misread while it stands\n"
    "  --annotate        what the recogniser knows of a square (SQ=N.80,B.20)\n"
    "  --hand-misread    with --annotate: a hand's squares not marked ?\n"
    "  --note-share P    with --annotate: a square read right annotated\n"
    "  --hand-seconds MIN,MAX  each hand over the board this long\n"
    "  --occlusion PIECES  the pieces (KQRBNP) tall enough to hide a square\n"
    "  --resting-hand P  a hand resting 5 to 20 s before a move\n"
    "  --wander MIN,MAX  the frame rate wanders between these\n"
    "  --dropouts P      no frame for 2 to 10 s from a move on\n"
    "  --jadoube P       a piece nudged aside 1 to 3 s and put back\n"
    "  --lighting P      a rank or file read in the other colour for 1 to 2 s\n";

// A whole number option value.
bool read_whole(std::string_view text, std::uint32_t& value) {
    // The number must be the whole text: "4x" stops before its end, and an empty text, a sign or a
    // value above 32 bits gives an error.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && end == text.data() + text.size();
}
// A decimal option value.
bool read_number(std::string_view text, double& value) {
    // Fixed format stops at an exponent, so "1e3" is refused for its unread end. "inf" and "nan"
    // do parse, which is why the value is also tested for being finite. A refused text may still
    // have changed value: "5x" leaves 5 in it.
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    return ec == std::errc{} && end == text.data() + text.size() && std::isfinite(value);
}
// "MIN,MAX", two decimals with 0 < MIN <= MAX <= top.
bool read_range(std::string_view text, double top, double& low, double& high) {
    // The split is at the first comma, so "2,5,7" fails on its second part "5,7". low and high are
    // written before the bounds are tested; callers must not use them after false.
    const std::size_t comma = text.find(',');
    return comma != std::string_view::npos && read_number(text.substr(0, comma), low) &&
           read_number(text.substr(comma + 1), high) && low > 0 && low <= high && high <= top;
}
// "pawn=4,castling=20": the weights of kinds of moves.
bool read_bias(std::string_view text, GameOptions& game) {
    // Takes one item a pass. Without a further comma the item is the rest of the text, and both
    // cuts are held to its length. "pawn=4," passes, as nothing is left after the comma; a kind
    // given twice keeps its last weight, and one not given keeps the weight it had.
    while (!text.empty()) {
        const std::size_t comma = std::min(text.find(','), text.size());
        const std::string_view item = text.substr(0, comma);
        text.remove_prefix(std::min(comma + 1, text.size()));
        const std::size_t equals = item.find('=');
        double weight = 0;
        if (equals == std::string_view::npos || !read_number(item.substr(equals + 1), weight) ||
            weight < 0 || weight > 1000)
            return false;
        const std::string_view kind = item.substr(0, equals);
        if (kind == "pawn")
            game.pawn = weight;
        else if (kind == "castling")
            game.castling = weight;
        else if (kind == "en-passant")
            game.en_passant = weight;
        else if (kind == "promotion")
            game.promotion = weight;
        else
            return false;
    }
    return true;
}

// Whether an option takes a value.
bool takes_value(std::string_view arg) {
    // Asked only when an option is the last argument, to say that its value is lacking. An option
    // that parse reads with a value belongs in this list too, or it misses that message when it
    // comes last.
    constexpr std::string_view kValued[] = {
        "--seed",       "--start",         "--random",           "--begin-at",     "--score",
        "--uci",        "--starts",        "--noise-log",        "--promotions",   "--bias",
        "--glitch",     "--captures",      "--castling",         "--bounce",       "--brush",
        "--slide",      "--blitz",         "--missed-set-downs", "--misread",      "--square-error",
        "--persistent", "--piece-misread", "--note-share",       "--resting-hand", "--dropouts",
        "--jadoube",    "--lighting",      "--error-squares",    "--occlusion",    "--fps",
        "--still",      "--hand-seconds",  "--wander",           "--holds",        "--poll"};
    return std::find(std::begin(kValued), std::end(kValued), arg) != std::end(kValued);
}

// The options, and what each that needs another was given as.
struct Options {
    FeedOptions feed;
    GameOptions game;
    // Kept apart from the number of plies, since --random 0 is a random game too, one that shows
    // just its start.
    bool random_game = false;
    std::uint32_t random_plies = 0;
    std::uint32_t begin_at = 0;
    Glitch glitch = Glitch::None;
    std::string start_fen;
    std::string path;
    std::string score_path;
    std::string uci_path;
    std::string starts_path;
    std::string log_path;
    // Lets parse refuse a second form, even the same one again.
    bool form_given = false;
    std::string change_option;  // the last option that needs --changes
    std::string camera_option;  // the last option that needs --camera
    std::string random_option;  // the last option that needs --random
    // Not put in change_option or camera_option, because --captures goes with either --changes or
    // --camera.
    bool captures_asked = false;
};

// Prints the message and gives back the exit status 2, so that a caller can report and leave in
// one return statement.
int fail(std::string_view option, std::string_view text, std::string_view what) {
    std::cerr << "game_positions: " << option << ": \"" << text << "\" is " << what << '\n';
    return 2;
}
int needs(std::string_view option, std::string_view what) {
    std::cerr << "game_positions: " << option << " needs " << what << '\n';
    return 2;
}

// Reads the arguments; the exit status when the program ends here.
std::optional<int> parse(int argc, char* argv[], const cli::Program& program, Options& o) {
    // References into o, so that a value stored through these short names lands in the options the
    // caller reads.
    FeedOptions& feed = o.feed;
    CameraOptions& camera = feed.camera_options;
    ChangeNoise& noise = feed.change_noise;
    DriverNoise& driver = feed.driver_noise;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool has_value = i + 1 < argc;
        // Moves i on to the value, so it may be called once for an option, and only when has_value
        // holds. The loop then goes on after the value.
        const auto value = [&] { return std::string_view(argv[++i]); };
        // A chance from 0 to 1 into p; the status when it is not one.
        const auto chance = [&](double& p) -> std::optional<int> {
            // An empty result means success here, and a status means the message is already
            // printed. p may hold the refused number, so callers read into a local and store it
            // only on success.
            const std::string_view text = value();
            if (!read_number(text, p) || p < 0 || p > 1)
                return fail(arg, text, "not a chance from 0 to 1");
            return std::nullopt;
        };
        // Help and version end the program where they stand: a bad option before them is reported
        // first, and one after them is not looked at.
        if (arg == "-h" || arg == "--help") {
            program.print_help();
            return 0;
        }
        if (arg == "--version") {
            program.print_version();
            return 0;
        }
        // The first form given is taken; a further one falls to the next branch, which has the
        // same names without the test of form_given.
        if ((arg == "--fen" || arg == "--placement" || arg == "--occupancy") && !o.form_given) {
            feed.form = arg == "--fen"         ? Form::Fen
                        : arg == "--placement" ? Form::Placement
                                               : Form::Occupancy;
            o.form_given = true;
        } else if (arg == "--fen" || arg == "--placement" || arg == "--occupancy") {
            std::cerr << "game_positions: " << arg
                      << ": only one of --fen, --placement and --occupancy\n";
            return 2;
        } else if (arg == "--changes") {
            feed.changes = true;
        } else if (arg == "--flip") {
            feed.flip = true;
        } else if (arg == "--times") {
            feed.times = true;
        } else if (arg == "--camera") {
            feed.camera = true;
        } else if (arg == "--annotate" || arg == "--hand-misread") {
            (arg == "--annotate" ? camera.annotate : camera.hand_misread) = true;
            // Does not replace a name already noted. --hand-misread notes none, as check ties it
            // to --annotate, which in turn needs --camera.
            if (arg == "--annotate" && o.camera_option.empty()) o.camera_option = arg;
        } else if (arg == "--untimed") {
            feed.untimed = true;
            o.camera_option = arg;
        } else if (arg == "--dead-sensor") {
            driver.dead_sensor = true;
            o.change_option = arg;
        } else if (!has_value && takes_value(arg)) {
            // Comes before the options with values, so one that ends the command line gets this
            // message. With more arguments the next one is taken as the value whatever it looks
            // like: "--seed --flip" is refused because "--flip" is not a whole number.
            std::cerr << "game_positions: " << arg << " needs a value\n";
            return 2;
        } else if (arg == "--seed" && has_value) {
            const std::string_view text = value();
            if (!read_whole(text, feed.seed)) return fail(arg, text, "not a whole number");
        } else if (arg == "--start" && has_value) {
            // Only stored here; main parses it once the output files are created. An empty text
            // counts as no --start.
            o.start_fen = value();
        } else if (arg == "--random" && has_value) {
            const std::string_view text = value();
            if (!read_whole(text, o.random_plies)) return fail(arg, text, "not a whole number");
            o.random_game = true;
        } else if (arg == "--begin-at" && has_value) {
            const std::string_view text = value();
            if (!read_whole(text, o.begin_at)) return fail(arg, text, "not a whole number");
        } else if ((arg == "--score" || arg == "--uci" || arg == "--starts" ||
                    arg == "--noise-log") &&
                   has_value) {
            (arg == "--score"    ? o.score_path
             : arg == "--uci"    ? o.uci_path
             : arg == "--starts" ? o.starts_path
                                 : o.log_path) = value();
        } else if (arg == "--promotions" && has_value) {
            const std::string_view text = value();
            if (text != "queen" && text != "any") return fail(arg, text, "not queen or any");
            // Set both ways, so that of several --promotions the last one holds.
            o.game.any_promotion = text == "any";
            o.random_option = arg;
        } else if (arg == "--bias" && has_value) {
            const std::string_view text = value();
            if (!read_bias(text, o.game))
                return fail(arg, text,
                            "not KIND=WEIGHT,... with KIND pawn, castling, en-passant or "
                            "promotion and WEIGHT from 0 to 1000");
            o.random_option = arg;
        } else if (arg == "--glitch" && has_value) {
            const std::string_view text = value();
            if (text == "knocked")
                o.glitch = Glitch::Knocked;
            else if (text == "set-up")
                o.glitch = Glitch::SetUp;
            else if (text == "undo")
                o.glitch = Glitch::Undo;
            else if (text == "reset")
                o.glitch = Glitch::Reset;
            else
                return fail(arg, text, "not knocked, set-up, undo or reset");
            o.random_option = arg;
        } else if (arg == "--captures" && has_value) {
            const std::string_view text = value();
            if (text == "mixed")
                noise.captures = Captures::Mixed;
            else if (text == "victim-first")
                noise.captures = Captures::VictimFirst;
            else if (text == "any")
                noise.captures = Captures::Any;
            else if (text == "never-empty")
                noise.captures = Captures::NeverEmpty;
            else
                return fail(arg, text, "not mixed, victim-first, any or never-empty");
            // The camera has a field of its own for the order of captures, so the one option sets
            // both and works with either kind of feed.
            camera.captures = noise.captures;
            o.captures_asked = true;
        } else if (arg == "--castling" && has_value) {
            const std::string_view text = value();
            if (text == "mixed")
                noise.castling = Castling::Mixed;
            else if (text == "king-first")
                noise.castling = Castling::KingFirst;
            else if (text == "rook-first")
                noise.castling = Castling::RookFirst;
            else if (text == "king-held")
                noise.castling = Castling::KingHeld;
            else if (text == "any")
                noise.castling = Castling::Any;
            else
                return fail(arg, text, "not mixed, king-first, rook-first, king-held or any");
            o.change_option = arg;
        } else if ((arg == "--bounce" || arg == "--brush" || arg == "--slide" || arg == "--blitz" ||
                    arg == "--missed-set-downs") &&
                   has_value) {
            // Read into a local first, so one test of the range serves five options and the
            // conditional below only has to choose the field.
            double p = 0;
            if (const auto status = chance(p)) return status;
            (arg == "--bounce"  ? noise.bounce
             : arg == "--brush" ? noise.brush
             : arg == "--slide" ? noise.slide
             : arg == "--blitz" ? driver.overlap
                                : driver.missed) = p;
            // --blitz sets two things: the pace in the change noise, and its chance as the
            // driver's overlap. With 0 the pace is still set.
            if (arg == "--blitz") noise.blitz = true;
            o.change_option = arg;
        } else if ((arg == "--misread" || arg == "--square-error" || arg == "--persistent" ||
                    arg == "--piece-misread" || arg == "--note-share" || arg == "--resting-hand" ||
                    arg == "--dropouts" || arg == "--jadoube" || arg == "--lighting") &&
                   has_value) {
            // The conditional below ends in lighting without a test, so a name added to the
            // condition above needs its own arm, or its chance would go to lighting.
            double p = 0;
            if (const auto status = chance(p)) return status;
            (arg == "--misread"         ? camera.misread
             : arg == "--square-error"  ? camera.square_error
             : arg == "--persistent"    ? camera.persistent
             : arg == "--piece-misread" ? camera.piece_misread
             : arg == "--note-share"    ? camera.note_share
             : arg == "--resting-hand"  ? camera.resting_hand
             : arg == "--dropouts"      ? camera.dropouts
             : arg == "--jadoube"       ? camera.jadoube
                                        : camera.lighting) = p;
            o.camera_option = arg;
        } else if (arg == "--error-squares" && has_value) {
            const std::string_view text = value();
            if (text != "occupied" && text != "all") return fail(arg, text, "not occupied or all");
            camera.error_every_square = text == "all";
            o.camera_option = arg;
        } else if (arg == "--occlusion" && has_value) {
            const std::string_view text = value();
            // Capitals only, at least one; "KQ" passes and "kq" does not. A letter may be
            // repeated.
            if (text.empty() || text.find_first_not_of("KQRBNP") != std::string_view::npos)
                return fail(arg, text, "not piece letters from KQRBNP");
            camera.occluders = text;
            o.camera_option = arg;
        } else if (arg == "--fps" && has_value) {
            const std::string_view text = value();
            if (!read_number(text, camera.fps) || camera.fps <= 0 || camera.fps > 1000)
                return fail(arg, text, "not a number of frames a second above 0, at most 1000");
            o.camera_option = arg;
        } else if (arg == "--still" && has_value) {
            const std::string_view text = value();
            const std::size_t comma = text.find(',');
            std::uint32_t low = 0;
            std::uint32_t high = 0;
            // Both must be whole numbers, unlike the ranges in seconds. The upper bound of 100000
            // also keeps the casts to int below from losing anything.
            if (comma == std::string_view::npos || !read_whole(text.substr(0, comma), low) ||
                !read_whole(text.substr(comma + 1), high) || low < 1 || low > high || high > 100000)
                return fail(arg, text, "not MIN,MAX frames with 1 <= MIN <= MAX <= 100000");
            camera.still_min = static_cast<int>(low);
            camera.still_max = static_cast<int>(high);
            o.camera_option = arg;
        } else if ((arg == "--hand-seconds" || arg == "--wander") && has_value) {
            const std::string_view text = value();
            const bool hands = arg == "--hand-seconds";
            // The two options share the reading and differ in the bound, the fields and the
            // message; all three follow from hands, so they must be changed together.
            if (!read_range(text, hands ? 60 : 1000, hands ? camera.hand_min : camera.wander_min,
                            hands ? camera.hand_max : camera.wander_max))
                return fail(arg, text,
                            hands ? "not MIN,MAX seconds with 0 < MIN <= MAX <= 60"
                                  : "not MIN,MAX frames a second with 0 < MIN <= MAX <= 1000");
            o.camera_option = arg;
        } else if (arg == "--holds" && has_value) {
            const std::string_view text = value();
            if (!read_range(text, 60, noise.hold_min, noise.hold_max))
                return fail(arg, text, "not MIN,MAX seconds with 0 < MIN <= MAX <= 60");
            o.change_option = arg;
        } else if (arg == "--poll" && has_value) {
            const std::string_view text = value();
            // poll_hz is written before it is tested, which does no harm as a refusal ends the
            // program.
            if (!read_number(text, driver.poll_hz) || driver.poll_hz <= 0 || driver.poll_hz > 1000)
                return fail(arg, text, "not a number of polls a second above 0, at most 1000");
            o.change_option = arg;
        } else if (cli::is_option(arg)) {
            // Reached only by what no branch above took, and before the score's path, so a
            // mistyped option is not opened as a file.
            std::cerr << "game_positions: unknown option " << arg << '\n';
            return 2;
        } else if (o.path.empty() && !o.random_game) {
            // Taken when no path is set and --random has not been read yet. "--random 40 game.txt"
            // therefore gets the usage line at once, and "game.txt --random 40" gets it from
            // check.
            o.path = arg;
        } else {
            std::cerr << program.usage_line();
            return 2;
        }
    }
    // No status: the program goes on, first to check, since what an option needs may be given
    // after it.
    return std::nullopt;
}

// Whether the options go together; the status when they do not.
std::optional<int> check(const cli::Program& program, const Options& o) {
    const FeedOptions& feed = o.feed;
    // There must be exactly one source of moves, a SCORE or --random; both together and neither
    // are refused alike.
    if ((o.random_game && !o.path.empty()) || (o.path.empty() && !o.random_game)) {
        std::cerr << program.usage_line();
        return 2;
    }
    // --placement is let through with --camera, since placements are what a camera's feed has
    // anyway.
    if (feed.camera && (feed.changes || feed.form == Form::Fen || feed.form == Form::Occupancy)) {
        std::cerr << "game_positions: --camera writes placements of its own: not with --fen, "
                     "--occupancy or --changes\n";
        return 2;
    }
    // The option noted stands for all of its kind: one name is enough for the message. The tests
    // run in order and the first that fails decides what is printed.
    if (!feed.camera && !o.camera_option.empty()) return needs(o.camera_option, "--camera");
    if (feed.camera_options.hand_misread && !feed.camera_options.annotate)
        return needs("--hand-misread", "--annotate");
    // A value of 0 counts as given, so --note-share 0 needs --annotate as well.
    if (feed.camera_options.note_share >= 0 && !feed.camera_options.annotate)
        return needs("--note-share", "--annotate");
    if (!feed.changes && !o.change_option.empty()) return needs(o.change_option, "--changes");
    if (!feed.changes && !feed.camera && o.captures_asked)
        return needs("--captures", "--changes or --camera");
    if (!o.random_game && !o.random_option.empty()) return needs(o.random_option, "--random");
    // Stands apart from the test of random_option, since a glitch needs both: a random game, and a
    // feed that shows the hands at work.
    if (o.glitch != Glitch::None && !feed.changes && !feed.camera)
        return needs("--glitch", "--changes or --camera");
    // Only the set-up is refused here; the other glitches go with --occupancy.
    if (o.glitch == Glitch::SetUp && feed.form == Form::Occupancy) {
        std::cerr << "game_positions: --glitch set-up: a board that sees only occupancy cannot "
                     "show the position set up\n";
        return 2;
    }
    return std::nullopt;
}

// The games of a random feed: the first drawn whole first, so that a seed
// gives the same game whatever feed is made of it; a glitch's point and, for
// one that starts a new game, that game.
struct Plan {
    std::vector<ChessMove> moves;
    // Counted from the start of the whole game, the moves hidden by --begin-at included. For a
    // set-up or a reset it equals the number of moves kept, so the glitch comes after the last of
    // them.
    std::size_t glitch_at = 0;  // the glitch comes before this move
    // Used by main only for a set-up or a reset, like second_moves.
    Position second_start;
    std::vector<ChessMove> second_moves;
};

// Draws the games before a line of the feed is made. The main game uses random, the glitch's point
// and the set-up use glitch, and the second game has its own stream, so adding a glitch leaves the
// main game's moves as they were up to where it is cut.
Plan plan(const Options& o, const Position& start, Random& random, Random& glitch) {
    Plan plan;
    // One stream for the promotions of both games; the second game goes on where the first left
    // it.
    Random promotions = stream(o.feed.seed, Stream::Promotions);
    plan.moves = random_game(start, o.random_plies, o.game, random, promotions);
    if (o.glitch == Glitch::None) return plan;
    // The smaller of the two is taken off, so the unsigned difference cannot wrap: --begin-at 50
    // in a game of 40 moves leaves 0 shown.
    const std::size_t shown =
        plan.moves.size() - std::min<std::size_t>(o.begin_at, plan.moves.size());
    const std::size_t first = o.begin_at;
    // With 30 moves shown after 10 hidden, the point lies from 10 to 39. When none is shown,
    // nothing may be drawn, as a pick among 0 would divide by zero; the point then lies past the
    // last move and the glitch does not happen.
    if (o.glitch == Glitch::Knocked || o.glitch == Glitch::Undo) {
        // Before any move shown.
        plan.glitch_at = first + (shown == 0 ? 0 : glitch.pick(static_cast<std::uint32_t>(shown)));
        return plan;
    }
    // A new game: the first ends between a quarter and three quarters of the
    // plies; the second has the rest.
    const std::size_t quarter = shown / 4;
    // With 40 moves shown and none hidden, a quarter is 10 and the pick is from 0 to 20, so the
    // first game ends after 10 to 30 moves.
    plan.glitch_at =
        first + quarter +
        glitch.pick(static_cast<std::uint32_t>(std::max<std::size_t>(1, shown / 2 + 1)));
    // Matters when --begin-at goes past the end of the game: first is then larger than the number
    // of moves, and the replay below would read beyond them.
    plan.glitch_at = std::min(plan.glitch_at, plan.moves.size());
    Position end = start;
    // Plays up to the cut to get the position the first game ends in, which a set-up must differ
    // from; a reset does not use it.
    for (std::size_t i = 0; i < plan.glitch_at; ++i) end = play(end, plan.moves[i]);
    // What the first game would have gone on with is dropped; main takes the end of this list as
    // the end of the game.
    plan.moves.resize(plan.glitch_at);
    plan.second_start = o.glitch == Glitch::SetUp ? random_set_up(end, glitch) : initial_position();
    Random second = stream(o.feed.seed, Stream::SecondGame);
    // The moves drawn are at most random_plies and the cut is within them, so this cannot go below
    // 0. With --random 80 and a cut at 30 the second game has up to 50 plies.
    const auto plies = static_cast<std::uint32_t>(o.random_plies - plan.glitch_at);
    plan.second_moves = random_game(plan.second_start, plies, o.game, second, promotions);
    return plan;
}

}  // namespace

// Runs in fixed steps: read and check the options, create the files, draw the random games, show
// the moves, then write the files. Bad options, files that cannot be opened and a bad --start end
// it with status 2 before any line of the feed is written.
int main(int argc, char* argv[]) {
    const cli::Program program("game_positions", kArguments, argc, argv, kHelp);
    Options o;
    if (const auto status = parse(argc, argv, program, o)) return *status;
    if (const auto status = check(program, o)) return *status;

    MovesFile score_file(o.score_path);
    MovesFile uci_file(o.uci_path);
    MovesFile starts_file(o.starts_path);
    MovesFile log_file(o.log_path);
    // Pointers, since a file stream cannot be copied; the four objects live until main returns.
    const std::vector<MovesFile*> files = {&score_file, &uci_file, &starts_file, &log_file};
    for (MovesFile* moves_file : files) {
        // A file no option names has an empty path and passes. Creating empties a file that
        // exists, so an error later on leaves it empty.
        if (!moves_file->create()) {
            std::cerr << "game_positions: " << moves_file->path() << ": cannot be created\n";
            return 2;
        }
    }
    std::ifstream file;
    // For standard input and for a random game the stream stays closed.
    if (!o.path.empty() && o.path != "-") {
        file.open(o.path);
        if (!file) {
            std::cerr << "game_positions: " << o.path << ": cannot open\n";
            return 2;
        }
    }
    // With a random game this refers to the closed file, which is not read, as the loop over lines
    // tests random_game first.
    std::istream& in = o.path == "-" ? std::cin : file;

    Position pos = initial_position();
    if (!o.start_fen.empty()) {
        std::string why;
        // On failure why holds the text for the message, and pos is not touched.
        const std::optional<Position> start = position_from_fen(o.start_fen, &why);
        if (!start) {
            std::cerr << "game_positions: --start: " << why << '\n';
            return 2;
        }
        pos = *start;
    }
    // The plan draws from random first, and the feed then goes on with the same generator.
    // Changing this order, or adding a draw between, would change what a seed gives.
    Random random(o.feed.seed);
    Random glitch = stream(o.feed.seed, Stream::Glitch);
    // For a SCORE the plan is empty, so the loop over its moves does nothing and the moves come
    // from the lines read further down.
    const Plan games = o.random_game ? plan(o, pos, random, glitch) : Plan{};

    Feed feed(o.feed, random);
    // The moves before --begin-at are played, not shown.
    std::uint32_t ply = 0;
    // Set once the feed has begun. From then on feed.position() is the current position and pos
    // stays where the feed began.
    bool shown = false;
    // Begins the feed from pos as it stands at the first call; later calls do nothing, so each
    // place that needs a running feed can call it.
    const auto show = [&] {
        if (!shown) feed.begin(pos);
        shown = true;
    };
    const auto next_move = [&](ChessMove move) {
        // Counts each move, shown or not. With --begin-at 10 the moves 0 to 9 only move pos on,
        // and the next one begins the feed and is played in it.
        if (ply++ < o.begin_at) {
            pos = play(pos, move);
            return;
        }
        show();
        feed.play(move);
    };
    // Without --begin-at the start goes out before a move is read.
    if (o.begin_at == 0) show();
    for (std::size_t i = 0; i < games.moves.size(); ++i) {
        // Met for knocked and undo only, since a set-up or reset has its point at the end of the
        // list. The feed must be running before the glitch, and at the first move shown it is not
        // yet, hence the show() here.
        if (o.glitch != Glitch::None && i == games.glitch_at && i >= o.begin_at) {
            show();
            // The move about to be played goes along, so that an undo can choose a different one.
            feed.glitch(o.glitch, games.moves[i], glitch);
        }
        next_move(games.moves[i]);
    }
    // The first game is over here. If all its moves were hidden the feed begins now, because the
    // actions start from the board the feed shows.
    if (o.glitch == Glitch::SetUp || o.glitch == Glitch::Reset) {
        show();
        const Actions actions = o.glitch == Glitch::SetUp ? set_up(feed.position().board,
                                                                   games.second_start.board, glitch)
                                                          : reset(feed.position().board, glitch);
        feed.new_game(games.second_start, actions, o.glitch);
        // Played straight into the feed and not through next_move: --begin-at counts the moves of
        // the first game, and these are all shown.
        for (const ChessMove move : games.second_moves) feed.play(move);
    }
    std::string line;
    // random_game is tested first, so with --random no line is read.
    while (!o.random_game && std::getline(in, line)) {
        // Only a "[" or "#" in the first column skips the line; after a space it is read as a
        // word.
        if (!line.empty() && (line.front() == '[' || line.front() == '#')) continue;
        std::size_t at = 0;
        while (at < line.size()) {
            // The carriage return counts as a blank, so files with Windows line ends read the
            // same.
            const std::size_t begin = line.find_first_not_of(" \t\r", at);
            if (begin == std::string::npos) break;
            std::size_t end = line.find_first_of(" \t\r", begin);
            if (end == std::string::npos) end = line.size();
            // Moved on before the word is looked at; the continue below would otherwise meet the
            // same word again without end.
            at = end;
            // A view into line, valid until the next line is read. "12.e4" becomes "e4", and "12."
            // alone becomes empty and is skipped.
            const std::string_view word =
                without_number(std::string_view(line).substr(begin, end - begin));
            if (word.empty() || word == "1-0" || word == "0-1" || word == "1/2-1/2" || word == "*")
                continue;
            std::string why;
            // The SAN is read against the position it is played from: pos while moves are hidden,
            // the feed's own once it has begun.
            const Position& now = shown ? feed.position() : pos;
            const std::optional<ChessMove> move = move_from_san(now, word, &why);
            if (!move) {
                // What was played before the bad move is still written out. The files the options
                // name stay empty, as they are filled only after a whole game.
                feed.finish();
                std::cerr << "game_positions: " << o.path << ": " << why << '\n';
                return 2;
            }
            next_move(*move);
        }
    }
    // Needed when --begin-at hides the whole game: the feed then shows the position reached, with
    // no move after it.
    show();
    feed.finish();

    std::string sans;
    std::string ucis;
    std::string starts;
    const auto& scores = feed.scores();
    // Scores, starts and ends share one index, a game each. The SAN of two games is parted by a
    // blank line, while UCI and starts take one line a game.
    for (std::size_t g = 0; g < scores.size(); ++g) {
        if (g > 0) sans += '\n';
        sans += scores[g].san(feed.ends()[g]);
        ucis += scores[g].uci();
        starts += fen_text(feed.starts()[g]) + '\n';
    }
    // The first entry spells out the pair, which gives the list its type; the braces after it
    // follow. The strings are copied into the list.
    for (auto [moves_file, text] : {std::pair{&score_file, sans},
                                    {&uci_file, ucis},
                                    {&starts_file, starts},
                                    {&log_file, feed.log()}}) {
        // With no path nothing is written and this succeeds. A failure gives status 2 although the
        // feed itself has already gone out.
        if (!moves_file->fill(text)) {
            std::cerr << "game_positions: " << moves_file->path() << ": cannot be written\n";
            return 2;
        }
    }
    return 0;
}
