#!/usr/bin/env bash
# Checks that game_positions refuses malformed option values, options that
# need another and unknown options, each with its one line on standard
# error, status 2 and nothing on standard output; and that a score file that
# cannot be created stops it before anything is written.
# Usage: game_positions_options.sh GAME_POSITIONS SCORE
set -u
maker=$1
score=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
# Options, then the expected line on standard error.
while IFS='|' read -r options expected; do
    # shellcheck disable=SC2086  # the options are split on purpose
    "$maker" $options "$score" > "$work/out" 2> "$work/err"
    status=$?
    if [ "$status" != 2 ] || [ -s "$work/out" ] || [ "$(cat "$work/err")" != "$expected" ]; then
        echo "$options: status $status, standard error:"
        cat "$work/err"
        echo "expected: $expected"
        failed=1
    fi
done <<'EOF'
--seed 1x|game_positions: --seed: "1x" is not a whole number
--random 1.5|game_positions: --random: "1.5" is not a whole number
--changes --bounce 1.5|game_positions: --bounce: "1.5" is not a chance from 0 to 1
--changes --brush x|game_positions: --brush: "x" is not a chance from 0 to 1
--changes --captures first|game_positions: --captures: "first" is not mixed, victim-first, any or never-empty
--camera --misread -0.1|game_positions: --misread: "-0.1" is not a chance from 0 to 1
--camera --square-error 1e-3|game_positions: --square-error: "1e-3" is not a chance from 0 to 1
--camera --persistent .5x|game_positions: --persistent: ".5x" is not a chance from 0 to 1
--camera --fps 0|game_positions: --fps: "0" is not a number of frames a second above 0, at most 1000
--camera --still 6,5|game_positions: --still: "6,5" is not MIN,MAX frames with 1 <= MIN <= MAX <= 100000
--camera --still 0,5|game_positions: --still: "0,5" is not MIN,MAX frames with 1 <= MIN <= MAX <= 100000
--camera --still 5|game_positions: --still: "5" is not MIN,MAX frames with 1 <= MIN <= MAX <= 100000
--bounce 0.1|game_positions: --bounce needs --changes
--captures any|game_positions: --captures needs --changes or --camera
--misread 0.1|game_positions: --misread needs --camera
--annotate|game_positions: --annotate needs --camera
--fps 4|game_positions: --fps needs --camera
--camera --hand-misread|game_positions: --hand-misread needs --annotate
--camera --occupancy|game_positions: --camera writes placements of its own: not with --fen, --occupancy or --changes
--camera --changes|game_positions: --camera writes placements of its own: not with --fen, --occupancy or --changes
--score /nonexistent/score.san|game_positions: /nonexistent/score.san: cannot be created
--fast|game_positions: unknown option --fast
--fen --placement|game_positions: --placement: only one of --fen, --placement and --occupancy
--random 10 --promotions rook|game_positions: --promotions: "rook" is not queen or any
--random 10 --bias pawn=2,king=3|game_positions: --bias: "pawn=2,king=3" is not KIND=WEIGHT,... with KIND pawn, castling, en-passant or promotion and WEIGHT from 0 to 1000
--random 10 --bias pawn|game_positions: --bias: "pawn" is not KIND=WEIGHT,... with KIND pawn, castling, en-passant or promotion and WEIGHT from 0 to 1000
--random 10 --glitch spill|game_positions: --glitch: "spill" is not knocked, set-up, undo or reset
--random x|game_positions: --random: "x" is not a whole number
--begin-at -1|game_positions: --begin-at: "-1" is not a whole number
--changes --castling queen-first|game_positions: --castling: "queen-first" is not mixed, king-first, rook-first, king-held or any
--changes --holds 2,1|game_positions: --holds: "2,1" is not MIN,MAX seconds with 0 < MIN <= MAX <= 60
--changes --poll 0|game_positions: --poll: "0" is not a number of polls a second above 0, at most 1000
--changes --missed-set-downs 2|game_positions: --missed-set-downs: "2" is not a chance from 0 to 1
--changes --blitz -1|game_positions: --blitz: "-1" is not a chance from 0 to 1
--camera --hand-seconds 0,1|game_positions: --hand-seconds: "0,1" is not MIN,MAX seconds with 0 < MIN <= MAX <= 60
--camera --wander 2|game_positions: --wander: "2" is not MIN,MAX frames a second with 0 < MIN <= MAX <= 1000
--camera --occlusion KX|game_positions: --occlusion: "KX" is not piece letters from KQRBNP
--camera --error-squares some|game_positions: --error-squares: "some" is not occupied or all
--camera --lighting 1.5|game_positions: --lighting: "1.5" is not a chance from 0 to 1
--promotions any|game_positions: --promotions needs --random
--dead-sensor|game_positions: --dead-sensor needs --changes
--slide 0.5|game_positions: --slide needs --changes
--untimed|game_positions: --untimed needs --camera
--occlusion KQ|game_positions: --occlusion needs --camera
--camera --note-share 0.5|game_positions: --note-share needs --annotate
EOF
exit $failed
