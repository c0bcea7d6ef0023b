#pragma once
// A numbered list of 8-bit images from an ".rx" file; any number may be empty.
//
// File format, little endian:
//   u32 count, count presence bytes (nonzero: an image follows for the number),
//   then, in number order, every present image in the stored form of SYS_BITMAP.
//
// The reader and the writer here are the one definition of the format: the game
// reads with them and the data generator writes with them.

#include <cstdint>
#include <memory>

#include "sys/sys_bitmap.h"
#include "world/host.h"

class SYS_FILE;

class SpriteList {
public:
    SpriteList() = default;
    ~SpriteList() { Free(); }
    SpriteList(const SpriteList&) = delete;
    SpriteList& operator=(const SpriteList&) = delete;

    // A missing or empty file gives an empty list.
    void LoadFile(const char* path);
    // 0 when the count or a presence byte cannot be read (the list is then empty).
    // A count larger than the file can hold is refused before anything is made;
    // an image cut short by the end of the file stays empty with all after it.
    int Read(SYS_FILE& file);
    int Reload(SYS_FILE& file);
    // 0 as soon as a write fails.
    int Write(SYS_FILE& file) const;
    void Free();

    // count empty numbers; 0 (and an empty list) when memory runs out.
    int Resize(uint32_t count);
    // Stores a copy at an empty number below the count.
    int SetImage(uint32_t index, const SYS_BITMAP& image);

    // Null for an empty number or one at or past the count.
    const SYS_BITMAP* Get(uint32_t index) const;
    uint32_t Count() const { return count_; }

    // The image as a shape mask for the world; an empty or missing one is an
    // empty shape.
    ShapeMask Mask(uint32_t index) const;

private:
    std::unique_ptr<std::unique_ptr<SYS_BITMAP>[]> images_;
    uint32_t count_ = 0;
};
