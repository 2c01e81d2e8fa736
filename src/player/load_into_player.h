#pragma once

#include "player/ttolvex.h"
#include "project/tvx_file.h"

namespace tvx::player {

// Hands a project to a player: canvas, loop count, window options and background; one frame per
// project frame (cropped to the canvas, keyed by its transparent colour); the frames' effects; and one
// sound per media-pool file that exists, with a cue for every frame that refers to it. Sound players
// come from player.MediaSource (set it first); a sound that cannot be opened stays silent and adds its
// message to player.Warnings. A player so filled plays like one read from a musical GIF.
void LoadIntoPlayer(const project::TTVXFile& project, TTolvex& player);

} // namespace tvx::player
