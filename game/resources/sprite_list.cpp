/*
 * Loads, stores and hands out a numbered table of optional bitmaps. Read and Write mirror each
 * other: a count, one presence byte per number, then the present images in order. The table and
 * its count change together through Free and Resize, so an index below the count can be looked up
 * without a further check on the table.
 */
#include "game/resources/sprite_list.h"

#include <new>
#include <vector>

#include "sys/byte_io.h"
#include "sys/sys_file.h"

void SpriteList::LoadFile(const char* path)
{
    SYS_FILE file(path);
    Read(file);
    file.Close();
}

int SpriteList::Read(SYS_FILE& file)
{
    Free();
    uint8_t header[4];
    if (!file.ReadExact(header, sizeof header)) return 0;
    ByteReader in(header, sizeof header);
    const uint32_t count = in.U32();
    // Every number takes at least its presence byte, so a count that the file
    // cannot hold is damage, refused before the table is made.
    if (size_t{count} > size_t{file.Size()} - sizeof header) return 0;
    std::vector<uint8_t> present(count);
    if (count && !file.ReadExact(present.data(), count)) return 0;
    if (!Resize(count)) return 0;
    // Presence bytes 1, 0, 1 mean two stored images, which go to numbers 0 and 2; number 1 takes
    // nothing from the file.
    for (uint32_t i = 0; i < count; ++i) {
        if (!present[i]) continue;
        std::unique_ptr<SYS_BITMAP> image(new (std::nothrow) SYS_BITMAP());
        // A short or damaged image leaves the file position unknown, so the
        // numbers after it cannot be trusted either.
        if (!image || !image->Read(file)) break;
        images_[i] = std::move(image);
    }
    // Also reached after a break: images read before the damage stay, and the count keeps its full
    // value.
    return 1;
}

int SpriteList::Reload(SYS_FILE& file)
{
    Free();
    return Read(file);
}

int SpriteList::Write(SYS_FILE& file) const
{
    ByteWriter out;
    out.U32(count_);
    for (uint32_t i = 0; i < count_; ++i) out.U8(images_[i] ? 1 : 0);
    if (!file.Write(out.bytes().data(), static_cast<uint32_t>(out.size()))) return 0;
    for (uint32_t i = 0; i < count_; ++i)
        if (images_[i] && !images_[i]->Write(file)) return 0;
    return 1;
}

void SpriteList::Free()
{
    images_.reset();
    count_ = 0;
}

int SpriteList::Resize(uint32_t count)
{
    Free();
    if (count == 0) return 1;
    images_.reset(new (std::nothrow) std::unique_ptr<SYS_BITMAP>[count]);
    if (!images_) return 0;
    count_ = count;
    return 1;
}

int SpriteList::SetImage(uint32_t index, const SYS_BITMAP& image)
{
    // An occupied number is refused, not replaced, so pointers already handed out by Get stay
    // valid.
    if (index >= count_ || images_[index]) return 0;
    std::unique_ptr<SYS_BITMAP> copy(new (std::nothrow) SYS_BITMAP());
    if (!copy) return 0;
    copy->Create(image.width, image.height, image.pixels);
    if (copy->Area() && !copy->pixels) return 0;
    // Create is given size and pixels alone, so the offsets are carried over separately.
    copy->xOffset = image.xOffset;
    copy->yOffset = image.yOffset;
    images_[index] = std::move(copy);
    return 1;
}

const SYS_BITMAP* SpriteList::Get(uint32_t index) const
{
    return index < count_ ? images_[index].get() : nullptr;
}

ShapeMask SpriteList::Mask(uint32_t index) const
{
    const SYS_BITMAP* image = Get(index);
    ShapeMask mask;
    if (!image || !image->pixels || image->Area() == 0) return mask;
    mask.width = image->width;
    mask.height = image->height;
    mask.offsetX = image->xOffset;
    mask.offsetY = image->yOffset;
    // The mask borrows the list's pixels and must not be used after Free, Resize or a new Read.
    mask.pixels = image->pixels;
    return mask;
}
