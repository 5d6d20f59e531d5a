// The volume switch: when an archive is split into volumes, closes the current one, opens the
// next (asking the user when it is missing), identifies it and positions the archive on the
// header that continues the work.
#pragma once

class Archive;
class DataIO;

// With io (from the data pipeline) the pipeline is also prepared for the next piece of the
// entry. False when the next volume could not be opened; the previous one is open again then.
bool SwitchVolume(Archive& arc, DataIO* io);
