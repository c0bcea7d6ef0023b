#pragma once
// What the online pages keep beyond a page: the service's rank icons in the
// menu palette, which the online lists draw from.

class SYS_BITMAP;
class SYS_PALETTE;

// The rank icons from the service's icon file; the old ones stay when it
// cannot be read. Always 0.
int LoadRankIcons(const SYS_PALETTE& palette);
// Null while none are loaded.
const SYS_BITMAP* RankIconPicture();
