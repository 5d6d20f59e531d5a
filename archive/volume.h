// The volume switch: when an archive is split into volumes, closes the current one, opens the
// next (asking the user when it is missing), identifies it and positions the archive on the
// header that continues the work.
#pragma once

#include <cstdint>

class Archive;

// What the data pipeline needs to go on with an entry in the next volume.
struct NextPiece {
  uint32_t packedCrc = 0xFFFFFFFF;  // in: the running CRC of the piece just read
  bool continuesAfter = false;      // out: the new piece is split again at its end
  int64_t packedSize = 0;           // out: packed bytes of the new piece
  int64_t archiveLength = 0;        // out: length of the new volume
};

// With piece (from the data pipeline) the packed CRC of the finished piece is checked and the
// sizes of the next one are returned. False when the next volume could not be opened; the
// previous one is open again then.
bool SwitchVolume(Archive& arc, NextPiece* piece);

// At the end block of a volume whose set goes on: opens the next volume and puts the archive
// before its first header, so that the next ReadBlockHeader reads on there. False at the last
// volume, or when the next could not be opened (exit code 1 recorded): the walk ends.
bool ReadOnInNextVolume(Archive& arc);
