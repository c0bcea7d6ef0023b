#pragma once
// The pictures of the in-game screen in the interface sprite list: map cursors, the
// button texture, the left columns, fillers and panel pictures by screen mode, the
// message-panel frames, message icons, the speed indicator and small marks.

class SpriteList;

// Sets every picture named above; the list must be large enough and those numbers empty.
bool AddInterfacePictures(SpriteList& list);
// The control panel's tabs, order icons, buttons, plan tools and portraits (panel_pictures.cpp).
bool AddPanelPictures(SpriteList& list);
