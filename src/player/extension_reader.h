#pragma once

// What the player does with the musical extension's data: checks its header, then unpacks the media
// section and attaches its sounds (with their cues and play modes), effects, window options, background
// and author text to a TTolvex. The bytes themselves are parsed by project/extension_data.h; this unit
// only turns what was read into player state.

#include "player/ttolvex.h"
#include "project/extension_data.h"

#include <cstdint>
#include <optional>
#include <span>

namespace tvx::player {

// Reads the header at the start of player.ExtensionData into player.ExtensionHeader, HeaderValid and
// Author. A header whose signatures do not match leaves them cleared, without a message.
void ReadExtensionHeader(TTolvex& player);

// Unpacks and reads the media section of player.ExtensionData (when the header says an archive follows, or
// is the old layout). Never throws: a damaged section shows project::ExtractFailedMessage once, adds it and
// the reader's own notes to Warnings, keeps what was read before the damage, and leaves the frames playable.
// Returns what it read, for callers that describe it too; options decide whether sounds are held.
project::ExtensionData ExtractExtension(TTolvex& player, const project::ExtensionReadOptions& options = {});

// Attaches what was read from an extension to the player: one TTolvexMedia per sound (a media object from
// player.MediaSource when sound is available), the effects of the frames, the window options and the
// background picture. Used by ExtractExtension; exposed for callers that parsed the data themselves.
void ApplyExtension(TTolvex& player, const project::ExtensionData& data);

// A background picture stored as a file of the given kind (core::GifFileCode: its first image;
// BmpFileCode, JpgFileCode); none when it is empty, of another kind or does not decode, so that the
// background colour shows. A GIF's own extension is not read: a background plays no sounds.
std::optional<image::Bitmap> DecodeBackgroundPicture(std::uint8_t kind, std::span<const std::uint8_t> bytes);

// The media code letter of a sound kind of the embedded-file stream (100 'd' ... 109 'm'); 0 for a byte
// that is no sound kind.
char SoundKindLetter(std::uint8_t kind);

} // namespace tvx::player
