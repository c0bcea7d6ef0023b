#pragma once
// The full-screen videos between missions, in the 640 x 480 mode.

// "Data\Gfx\Video\<name>.avi" at (0, 80) on every second row; a missing video is skipped,
// the mode is switched all the same. Returns 1.
int PlayVideo(const char* name);
// "publish" at the VIDEO place of the settings (every second row when its flag is set), then
// "HRTLOGO" at (0, 160). Returns 1.
int PlayIntroVideos();
