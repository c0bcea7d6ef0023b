/*
 * Fills the two sprite lists from their resource files and frees them together.
 */
#include "game/shell/sprite_host.h"

void SpriteHost::LoadInterfaceResources()
{
    guiSprites.LoadFile("data\\gfx\\res\\gui.rx");
    houseSprites.LoadFile("data\\gfx\\res\\houses.rx");
}

void SpriteHost::FreeInterface()
{
    guiSprites.Free();
    houseSprites.Free();
}
