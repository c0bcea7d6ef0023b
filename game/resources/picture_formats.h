#pragma once
// Pictures as the game stores them: chunky IFF (PBM) pictures with one byte per pixel,
// plain or ByteRun1-packed, optionally scrambled, and 256-colour PCX screenshots.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SYS_BITMAP;
class SYS_PALETTE;
struct SYS_SURFACE;

// Every byte of a scrambled picture file (the terrain atlases) is XORed with this.
inline constexpr uint8_t kPictureScrambleByte = 0xA7;
// Larger pictures are refused as damaged.
inline constexpr uint16_t kMaxIffSide = 4096;

// The three chunks of a loaded IFF picture; null where a tag was not found or its fields
// pass the end of the file.
struct IffChunks {
    const uint8_t* bmhd = nullptr;
    const uint8_t* cmap = nullptr;
    const uint8_t* body = nullptr;
    const uint8_t* end = nullptr;  // one past the file's last byte

    bool Complete() const { return bmhd && cmap && body; }
    uint16_t Width() const;
    uint16_t Height() const;
    uint8_t Compression() const;
};

// The first occurrence of the four-letter tag, or null.
const uint8_t* FindIffChunk(const uint8_t* buffer, size_t size, const char* tag);
// Finds BMHD, BODY and CMAP (first occurrences) in a whole file's bytes.
IffChunks FindIffChunks(const uint8_t* buffer, size_t size);
void ReadIffCmap(const IffChunks& chunks, SYS_PALETTE& palette);
void DecodeIffBody(const IffChunks& chunks, SYS_BITMAP* bitmap);

// A new bitmap the caller owns, or null.
SYS_BITMAP* LoadIffBitmap(const char* path, bool descramble);
// 1 when the file had all three chunks and its colours went into the palette.
int LoadIffPalette(const char* path, SYS_PALETTE& palette);

// The bytes of an IFF picture: FORM PBM with BMHD, CMAP (768 bytes) and BODY.
std::vector<uint8_t> EncodeIffPicture(int width, int height, const uint8_t* pixels,
                                      const uint8_t* colours, bool packed, bool scrambled);
bool WriteIffPicture(const char* path, int width, int height, const uint8_t* pixels,
                     const uint8_t* colours, bool packed, bool scrambled);

// The PCX bytes of a surface with a 768-byte palette.
std::vector<uint8_t> EncodePcx(const SYS_SURFACE& surface, const uint8_t* colours);
// True when the whole file was written.
bool WritePcxFile(const std::string& path, const SYS_SURFACE& surface, const uint8_t* colours);
