#include "source_model.h"

namespace mh {

SourceModel board_model() {
    SourceModel model;
    model.bad = 1e-11;
    // A board that reports each piece rarely has a square stuck: a piece
    // gone without a move is likelier taken away.
    model.stick = 1e-6;
    model.stick_fresh = 1e-3;
    model.bias_seconds = 10;
    return model;
}

SourceModel occupancy_model() {
    SourceModel model;
    model.kind = SourceModel::Kind::Occupancy;
    model.bad = 1e-11;
    model.misread = 0.002;  // a contact bouncing, a piece brushed
    model.near_hand = 0.01;
    model.fresh = 0.03;
    model.stick_fresh = 0.03;
    model.max_plies = 3;
    model.bias_seconds = 6;
    // A capture never seen lifted is told only by later moves: kept open.
    model.max_open = 16;
    model.max_open_seconds = 60;
    return model;
}

SourceModel camera_model() {
    SourceModel model;
    model.kind = SourceModel::Kind::Camera;
    model.misread = 0.01;
    model.near_hand = 0.3;
    model.fresh = 0.3;
    model.fresh_seconds = 1.5;
    model.confusions = 12;
    model.misread_stays = 1;
    // Hands come with every move; a resting one now and then.
    model.cover_near = 0.3;
    model.cover_spread = 0.3;
    model.cover = 1e-4;
    model.cover_lasts = 0.5;
    model.cover_tail = 3;
    // A recogniser's misreads of a piece tend to last as long as it stands.
    model.stick_fresh = 0.0005;
    model.stick = 0.0005;
    model.stuck_lasts = 2;
    model.stuck_tail = 1;
    model.lasting_seconds = 0.4;
    model.bad = 2e-7;
    model.move = 0.002;
    model.under_way = 0.5;
    model.give_up = 0.1;
    model.takeback = 0.00002;
    model.new_game = 0.0001;
    model.commit_margin = 10;
    model.drop_margin = 25;
    model.expand_margin = 15;
    model.max_open_seconds = 15;
    model.max_plies = 3;
    model.away = 14;
    model.bias_seconds = 3;
    model.set_up_squares = 3;
    model.tie_seconds = 10;
    return model;
}

}  // namespace mh
