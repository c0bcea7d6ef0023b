/*
 * Builds definition files byte by byte, loads them through the static readers and checks where
 * each value lands, which values the readers replace and which files they refuse. Offsets are
 * written as plain numbers, so a shifted struct field shows up as a mismatch. The house, map
 * element and unit tables are static and outlive a test, which is why the fixture resets them on
 * both sides of each one. The closing tests cover terrain patterns, the sine and distance helpers
 * and the sound lookup.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sys/sys_file.h"
#include "tests/support/temp_dir.h"
#include "world/core/distance.h"
#include "world/houses/house_types.h"
#include "world/map/map_element_table.h"
#include "world/map/terrain_patterns.h"
#include "world/units/unit_types.h"

namespace {

// A zero-filled file image with little-endian writes that do not depend on the host's byte order.
// Writes are not range checked, so offsets must stay inside the size given to the constructor.
struct Image {
    explicit Image(size_t size) : bytes(size, '\0') {}
    void U8(size_t at, uint8_t v) { bytes[at] = char(v); }
    void U16(size_t at, uint16_t v)
    {
        U8(at, uint8_t(v));
        U8(at + 1, uint8_t(v >> 8));
    }
    void U32(size_t at, uint32_t v)
    {
        U16(at, uint16_t(v));
        U16(at + 2, uint16_t(v >> 16));
    }
    std::string bytes;
};

// Writes the image to a temporary file, opens it and returns the reader's own result: 1 for an
// accepted file, 0 for a refused one.
template <typename ReadFn>
int LoadFrom(const TempDir& dir, const std::string& bytes, ReadFn read)
{
    const std::string path = dir.File("defs.dat");
    WriteFileBytes(path, bytes);
    SYS_FILE file(path.c_str());
    return read(file);
}

// The wrappers give the three readers one signature, so that a test can keep them in a table of
// function pointers.
int ReadHouses(SYS_FILE& f) { return HouseTypes::Read(f); }
int ReadElements(SYS_FILE& f) { return MapElementTable::Read(f); }
int ReadUnits(SYS_FILE& f) { return UnitTypes::Load(f); }

class DefinitionsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetAll(); }
    void TearDown() override { ResetAll(); }
    static void ResetAll()
    {
        HouseTypes::StaticInit();
        MapElementTable::StaticInit();
        UnitTypes::StaticInit();
        UnitTypes::StaticInitCarry();
    }
    TempDir dir;
};

// The animal block comes first in the file, followed by the house types in id order.
// sizeof(HouseType) serves as the file stride, so the struct must match the file record byte for
// byte, without padding.
constexpr size_t kHouse4 = HouseTypes::kAnimalBlock + 4 * sizeof(HouseType);

}  // namespace

TEST_F(DefinitionsTest, EveryHouseTypeFieldIsReadAtItsOffset)
{
    Image f(HouseTypes::kFileSize);
    // An animation record is 70 bytes: 30 frame numbers of 16 bits, the frame count at 60, and
    // signed 32-bit x and y offsets at 62 and 66. Record 29 is the last animal.
    f.U16(29 * 70 + 60, 12);  // animal record 29 frame count
    const size_t t = kHouse4;
    f.U16(t + 0, 1001);
    f.U16(t + 2, 1002);
    f.U16(t + 6, 1003);
    // The input piles start at 8 with five 16-bit values per row, so [3][4] is element 19, at 8 +
    // 19 * 2 = 46.
    f.U16(t + 46, 1004);                // input piles [3][4]
    f.U16(t + 48, 1005);                // output piles [0][0]
    // The 19 animations start at 88. Number 18 begins at 88 + 18 * 70 = 1348 and ends at 1418,
    // where the build steps begin.
    f.U16(t + 88 + 18 * 70 + 58, 1006); // animation 18, frame 29
    f.U16(t + 88 + 18 * 70 + 60, 29);
    f.U32(t + 88 + 18 * 70 + 62, uint32_t(-7));
    f.U32(t + 88 + 18 * 70 + 66, 9);
    f.U16(t + 1418, 11);
    f.U16(t + 1420, 13);
    f.U16(t + 1422, 3);
    // Stored as the single byte 0xFD. It comes back as -3 only if the field is signed.
    f.U8(t + 1424, uint8_t(-3));
    f.U8(t + 1425, 2);
    f.U8(t + 1426, 21);
    f.U8(t + 1427, 22);
    // Rows are ten cells wide, so column 7 of row 5 is cell 5 * 10 + 7 = 57. The mark must be
    // there because the reader lowers a stand cell count that exceeds the marked cells.
    f.U8(t + 1428 + 57, 0x05);
    f.U8(t + 1528, 4);
    f.U8(t + 1529, 6);
    // Positions are pairs of 32-bit values, so [11][1] is number 11 * 2 + 1 = 23, the last one
    // before offset 1626.
    f.U32(t + 1530 + 23 * 4, uint32_t(-40));  // pile position [11][1]
    f.U16(t + 1626, 1);
    f.U16(t + 1628, 1);
    // The box spans columns 2 to 6 and rows 3 to 6, inside the ten by ten grid, so the reader has
    // nothing to clip.
    f.U8(t + 1630, 5);
    f.U8(t + 1631, 4);
    f.U8(t + 1632, 2);
    f.U8(t + 1633, 3);
    f.U16(t + 1634, 77);
    f.U16(t + 1636, 88);
    // 255 stands for no ware and 27 is the highest ware id the reader keeps.
    const uint8_t inputs[4] = {5, 6, 255, 27}, outputs[4] = {16, 255, 0, 1};
    for (int i = 0; i < 4; ++i) {
        f.U8(t + 1638 + i, inputs[i]);
        f.U8(t + 1642 + i, outputs[i]);
    }
    f.U8(t + 1646, 2);
    f.U16(t + 1647, 900);
    f.U16(t + 1649, 14);
    f.U8(t + 1651, 40);
    // The sound map stores twelve one-byte values and then twelve 16-bit keys, so the last key
    // lies at 12 + 22. The keys before it are 0, which does not count as empty, so the lookup gets
    // as far as the last entry.
    f.U8(t + 1652 + 11, 33);
    f.U16(t + 1652 + 12 + 22, 1006);

    ASSERT_EQ(LoadFrom(dir, f.bytes, ReadHouses), 1);
    // The unary plus makes a temporary copy. gtest takes its arguments by reference, which cannot
    // bind to a misaligned packed field, and the promotion to int also prints byte fields as
    // numbers.
    EXPECT_EQ(+(HouseTypes::Animal(29)->frameCount), 12);
    const HouseType* h = HouseTypes::Get(4);
    EXPECT_EQ(+(h->picture), 1001);
    EXPECT_EQ(+(h->framePicture), 1002);
    EXPECT_EQ(+(h->stageMasks[1]), 1003);
    EXPECT_EQ(+(h->inputPiles[3][4]), 1004);
    EXPECT_EQ(+(h->outputPiles[0][0]), 1005);
    EXPECT_EQ(+(h->animations[18].frames[29]), 1006);
    EXPECT_EQ(+(h->animations[18].frameCount), 29);
    EXPECT_EQ(+(h->animations[18].offsetX), -7);
    EXPECT_EQ(+(h->animations[18].offsetY), 9);
    EXPECT_EQ(+(h->buildSteps[0]), 11);
    EXPECT_EQ(+(h->buildSteps[1]), 13);
    EXPECT_EQ(+(h->stepDelay), 3);
    EXPECT_EQ(+(h->entranceX), -3);
    EXPECT_EQ(+(h->entranceY), 2);
    EXPECT_EQ(+(h->doorPixelX), 21);
    EXPECT_EQ(+(h->doorPixelY), 22);
    EXPECT_EQ(+(h->Cell(7, 5)), 0x05);
    EXPECT_EQ(+(h->buildCost[0]), 4);
    EXPECT_EQ(+(h->buildCost[1]), 6);
    EXPECT_EQ(+(h->pilePositions[11][1]), -40);
    EXPECT_EQ(+(h->standCellCount), 1);
    EXPECT_EQ(+(h->houseCellCount), 1);
    EXPECT_EQ(+(h->boxWidth), 5);
    EXPECT_EQ(+(h->boxHeight), 4);
    EXPECT_EQ(+(h->boxLeft), 2);
    EXPECT_EQ(+(h->boxTop), 3);
    EXPECT_EQ(+(h->workTime), 77);
    EXPECT_EQ(+(h->restTime), 88);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(+(h->inputs[i]), inputs[i]);
        EXPECT_EQ(+(h->outputs[i]), outputs[i]);
    }
    EXPECT_EQ(+(h->outputAmount), 2);
    EXPECT_EQ(+(h->maxHitPoints), 900);
    EXPECT_EQ(+(h->sightRadius), 14);
    EXPECT_EQ(+(h->workerType), 40);
    EXPECT_EQ(+(h->sounds.Lookup(1006)), 33);
    EXPECT_EQ(+(h->sounds.values[11]), 33);
    EXPECT_EQ(+(h->sounds.keys[11]), 1006);
    EXPECT_EQ(+(h->CountHouseCells()), 1);
}

TEST_F(DefinitionsTest, HouseValuesThatCannotBeUsedAreMadeSafe)
{
    Image f(HouseTypes::kFileSize);
    const size_t t = kHouse4;
    f.U16(t + 88 + 60, 31);        // frame count past the array
    // 30 equals the array length and must survive, while 31 above and 500 below are cut down to
    // 30.
    f.U16(t + 88 + 70 + 60, 30);   // at the limit
    f.U16(3 * 70 + 60, 500);       // an animal record
    // The outputs get the same list reversed. 28 and 254 become 255, while 27 and 255 stay, so the
    // inputs end as 255, 255, 27, 255.
    const uint8_t wares[4] = {28, 254, 27, 255};
    for (int i = 0; i < 4; ++i) {
        f.U8(t + 1638 + i, wares[i]);
        f.U8(t + 1642 + i, wares[3 - i]);
    }
    f.U8(t + 1651, 41);            // no such unit type
    f.U16(t + 1647, 0);            // no hit points
    // Two cells carry bit 0x04, so the stand cell count of 50 below drops to 2. The house cell
    // count of 0 is not raised, although a cell with 0x05 exists.
    f.U8(t + 1428 + 10, 0x04);
    f.U8(t + 1428 + 11, 0x05);
    f.U16(t + 1626, 50);           // more stand cells than marked
    f.U16(t + 1628, 0);
    // Left 12 is pulled back to column 9, which leaves room for a width of 10 - 9 = 1. Top 6 is
    // valid and stays, so the height of 8 shrinks to 10 - 6 = 4.
    f.U8(t + 1632, 12);            // box left of the grid
    f.U8(t + 1630, 9);
    f.U8(t + 1633, 6);
    f.U8(t + 1631, 8);
    f.U8(kHouse4 + sizeof(HouseType) + 1651, 255);  // type 5: no worker stays none

    ASSERT_EQ(LoadFrom(dir, f.bytes, ReadHouses), 1);
    const HouseType* h = HouseTypes::Get(4);
    EXPECT_EQ(+(h->animations[0].frameCount), 30);
    EXPECT_EQ(+(h->animations[1].frameCount), 30);
    EXPECT_EQ(+(HouseTypes::Animal(3)->frameCount), 30);
    const uint8_t expectIn[4] = {255, 255, 27, 255}, expectOut[4] = {255, 27, 255, 255};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(+(h->inputs[i]), expectIn[i]) << i;
        EXPECT_EQ(+(h->outputs[i]), expectOut[i]) << i;
    }
    EXPECT_EQ(+(h->workerType), 255);
    EXPECT_FALSE(h->HasWorker());
    EXPECT_EQ(+(HouseTypes::Get(5)->workerType), 255);
    EXPECT_EQ(+(h->maxHitPoints), 1);
    // The image leaves the build step at 0, and the reader raises it to 1 as it does the hit
    // points.
    EXPECT_EQ(+(h->buildSteps[0]), 1);
    EXPECT_EQ(+(h->standCellCount), 2);
    EXPECT_EQ(+(h->houseCellCount), 0);
    EXPECT_EQ(+(h->boxLeft), 9);
    EXPECT_EQ(+(h->boxWidth), 1);
    EXPECT_EQ(+(h->boxTop), 6);
    EXPECT_EQ(+(h->boxHeight), 4);
    EXPECT_EQ(+(h->animations[0].FrameAt(7)), 0);
    EXPECT_EQ(HouseTypes::Get(29), nullptr);
    EXPECT_EQ(HouseTypes::Animal(30), nullptr);
}

TEST_F(DefinitionsTest, EveryMapElementFieldIsReadAtItsOffset)
{
    Image f(MapElementTable::kFileSize);
    // A map element record is 99 bytes: the 70-byte animation, six 32-bit words, the one-byte id
    // of what remains after cutting, and one more 32-bit word at the odd offset 95.
    const size_t e = 200 * 99;
    f.U16(e + 0, 3000);
    f.U16(e + 58, 3029);
    f.U16(e + 60, 30);
    f.U32(e + 62, uint32_t(-12));
    f.U32(e + 66, 34);
    // The first word has a bit set in each byte, so a field read as a single byte or reduced to 0
    // or 1 would not match.
    const uint32_t words[6] = {0x01010101, 2, 3, 4, 5, 6};
    for (int i = 0; i < 6; ++i) f.U32(e + 70 + 4 * i, words[i]);
    f.U8(e + 94, 201);
    f.U32(e + 95, 0x70000007);
    ASSERT_EQ(LoadFrom(dir, f.bytes, ReadElements), 1);
    const MapElement* m = MapElementTable::Get(200);
    EXPECT_EQ(+(m->animation.frames[0]), 3000);
    EXPECT_EQ(+(m->animation.frames[29]), 3029);
    EXPECT_EQ(+(m->animation.frameCount), 30);
    EXPECT_EQ(+(m->animation.offsetX), -12);
    EXPECT_EQ(+(m->animation.offsetY), 34);
    EXPECT_EQ(+(m->cuttable), words[0]);
    EXPECT_EQ(+(m->blocksNeighbours), words[1]);
    EXPECT_EQ(+(m->blocksWalking), words[2]);
    EXPECT_EQ(+(m->drawAsCluster), words[3]);
    EXPECT_EQ(+(m->grows), words[4]);
    EXPECT_EQ(+(m->noPlantingBeside), words[5]);
    EXPECT_EQ(+(m->afterCut), 201);
    EXPECT_EQ(+(m->replaceable), 0x70000007u);
    // The table holds ids 0 to 253, so 254 is the first one outside it.
    EXPECT_EQ(MapElementTable::Get(254), nullptr);
    EXPECT_EQ(MapElementTable::Get(255), nullptr);
}

TEST_F(DefinitionsTest, GrowthChainsAndCutsEndAtTheTable)
{
    Image f(MapElementTable::kFileSize);
    // A first frame of 0xFFFF marks an element without a picture, and growth does not continue
    // into such an element.
    for (int id = 0; id < 254; ++id) f.U16(size_t(id) * 99, 0xFFFF);
    for (int id : {10, 11, 12, 252, 253}) f.U16(size_t(id) * 99, uint16_t(500 + id));
    f.U16(20 * 99 + 60, 31);
    // The cut results cover an ordinary id, 254 just past the table, the last valid id 253, and
    // 255 for nothing.
    f.U8(10 * 99 + 94, 12);
    f.U8(11 * 99 + 94, 254);
    f.U8(12 * 99 + 94, 253);
    f.U8(13 * 99 + 94, 255);
    ASSERT_EQ(LoadFrom(dir, f.bytes, ReadElements), 1);
    struct Case {
        // Growth looks only at the following id. 251 has no picture itself but leads to 252, 12
        // stops because 13 has none, and 253 stops because the table ends there.
        uint8_t id, next;
    } growth[] = {{10, 11}, {11, 12}, {12, 255}, {251, 252}, {252, 253}, {253, 255}, {254, 255}, {255, 255}};
    for (const Case& c : growth) EXPECT_EQ(MapElementTable::NextGrowth(c.id), c.next) << int(c.id);
    struct Cut {
        // Element 11 names 254, which is not in the table and so becomes 255. Asking about 254
        // itself gives 255 as well.
        uint8_t id, after;
    } cuts[] = {{10, 12}, {11, 255}, {12, 253}, {13, 255}, {254, 255}};
    for (const Cut& c : cuts) EXPECT_EQ(MapElementTable::AfterCut(c.id), c.after) << int(c.id);
    EXPECT_EQ(+(MapElementTable::Get(20)->animation.frameCount), 30);
}

TEST_F(DefinitionsTest, EveryUnitTypeFieldIsReadAtItsOffset)
{
    Image f(UnitTypes::kFileSize);
    // Carry records come in groups of eight, so Carry(27, 7) is record 27 * 8 + 7 = 223.
    f.U16(223 * 70 + 60, 8);  // last carry record
    const size_t u = UnitTypes::kCarryBlock + 40 * sizeof(UnitType);
    // The values all differ, so two swapped fields would be noticed. The reserved word at offset 6
    // is checked too, since it keeps the later fields in place.
    const uint16_t words[8] = {120, 7, 3, 0xBEEF, 5, 40, 12, 9};
    for (int i = 0; i < 8; ++i) f.U16(u + 2 * i, words[i]);
    f.U8(u + 16, 2);
    f.U8(u + 17, 6);
    f.U8(u + 21, 0xAB);
    // Anim(13, 7) is animation 13 * 8 + 7 = 111. The block starts at 22 and ends at 22 + 112 * 70
    // = 7862, where the sound map begins.
    f.U16(u + 22 + 111 * 70, 4000);
    f.U16(u + 22 + 111 * 70 + 60, 14);
    f.U8(u + 7862, 61);
    f.U16(u + 7862 + 12, 4000);
    f.U16(u + 7862 + 12 + 22, 4011);
    ASSERT_EQ(LoadFrom(dir, f.bytes, ReadUnits), 1);
    EXPECT_EQ(+(UnitTypes::Carry(27, 7)->frameCount), 8);
    const UnitType* t = UnitTypes::Get(40);
    EXPECT_EQ(+(t->hitPoints), 120);
    EXPECT_EQ(+(t->attack), 7);
    EXPECT_EQ(+(t->attackVsMounted), 3);
    EXPECT_EQ(+(t->reserved6), 0xBEEF);
    EXPECT_EQ(+(t->defence), 5);
    EXPECT_EQ(+(t->speed), 40);
    EXPECT_EQ(+(t->stormSpeed), 12);
    EXPECT_EQ(+(t->sight), 9);
    EXPECT_EQ(+(t->animalKind), 2);
    EXPECT_EQ(+(t->hitFrame), 6);
    EXPECT_EQ(+(t->reserved18[3]), 0xAB);
    EXPECT_EQ(+(t->Anim(13, 7).frames[0]), 4000);
    EXPECT_EQ(+(t->Anim(13, 7).frameCount), 14);
    EXPECT_EQ(+(t->sounds.Lookup(4000)), 61);
    EXPECT_EQ(+(t->sounds.keys[11]), 4011);
    EXPECT_EQ(UnitTypes::Get(41), nullptr);
    EXPECT_EQ(UnitTypes::Carry(28, 0), nullptr);
}

TEST_F(DefinitionsTest, ShortFilesAreRefusedAndLongerOnesAccepted)
{
    struct Case {
        const char* name;
        size_t size;
        int (*read)(SYS_FILE&);
    } files[] = {
        {"houses", HouseTypes::kFileSize, ReadHouses},
        {"elements", MapElementTable::kFileSize, ReadElements},
        {"units", UnitTypes::kFileSize, ReadUnits},
    };
    for (const Case& c : files) {
        // One byte too few refuses the file, while a surplus byte at the end is ignored.
        EXPECT_EQ(LoadFrom(dir, std::string(c.size - 1, '\0'), c.read), 0) << c.name;
        EXPECT_EQ(LoadFrom(dir, std::string(c.size + 1, '\0'), c.read), 1) << c.name;
        EXPECT_EQ(LoadFrom(dir, std::string(c.size, '\0'), c.read), 1) << c.name;
        EXPECT_EQ(LoadFrom(dir, "", c.read), 0) << c.name;
    }
    // A missing file leaves the reset records and is not left behind.
    HouseTypes::StaticInit();
    {
        // The inner scope closes the file before the test looks for it on disk.
        SYS_FILE file(dir.File("missing.dat").c_str());
        EXPECT_EQ(HouseTypes::Read(file), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing.dat")));
    // The accepted all-zero houses file had put 0 here, so kNoFrame shows that the reset took
    // effect and the failed read changed nothing.
    EXPECT_EQ(+(HouseTypes::Get(0)->animations[0].frames[0]), Animation::kNoFrame);
    EXPECT_EQ(+(HouseTypes::Get(0)->inputs[0]), 255);
}

TEST_F(DefinitionsTest, UnitHitPointsOfZeroAndLongAnimationsAreGuarded)
{
    Image f(UnitTypes::kFileSize);
    // The limit of 30 frames applies to carry records as well as to a unit's own animations.
    f.U16(5 * 70 + 60, 40);
    const size_t u = UnitTypes::kCarryBlock + 3 * sizeof(UnitType);
    f.U16(u, 0);
    f.U16(u + 22 + 60, 1000);
    ASSERT_EQ(LoadFrom(dir, f.bytes, ReadUnits), 1);
    EXPECT_EQ(+(UnitTypes::Get(3)->hitPoints), 1);
    EXPECT_EQ(+(UnitTypes::Get(3)->Anim(0, 0).frameCount), 30);
    EXPECT_EQ(+(UnitTypes::Carry(0, 5)->frameCount), 30);
}

TEST_F(DefinitionsTest, DefinitionFilesWriteWhatTheyRead)
{
    Image f(HouseTypes::kFileSize);
    // The pattern repeats only every 23 bytes, so a field that is dropped, swapped or shifted on
    // the way through would normally change the output.
    for (size_t i = 0; i < f.bytes.size(); ++i) f.bytes[i] = char(i * 7 % 23);
    // Values the reader would change are kept out of this image.
    for (int t = 0; t < HouseTypes::kTypes; ++t) {
        const size_t at = HouseTypes::kAnimalBlock + size_t(t) * sizeof(HouseType);
        // Wares 0 to 3 and the empty mark 255 pass through the reader unchanged.
        for (int i = 0; i < 4; ++i) f.U8(at + 1638 + i, uint8_t(i)), f.U8(at + 1642 + i, 255);
        f.U8(at + 1651, 9);
        f.U16(at + 1647, 100);
        f.U16(at + 1418, 3), f.U16(at + 1420, 3);
        // Counts of 0 can never exceed the cells the pattern happens to mark.
        f.U16(at + 1626, 0), f.U16(at + 1628, 0);
        // One 32-bit zero clears the four box bytes at 1630 to 1633, and a box of zeros needs no
        // clipping.
        f.U32(at + 1630, 0);
        // The pattern would put frame counts far above 30 here, which the reader would cut down.
        for (int a = 0; a < 19; ++a) f.U16(at + 88 + 70 * a + 60, 4);
    }
    for (int a = 0; a < 30; ++a) f.U16(size_t(a) * 70 + 60, 2);
    ASSERT_EQ(LoadFrom(dir, f.bytes, ReadHouses), 1);
    const std::string out = dir.File("out.dat");
    {
        // The scope ends the SYS_FILE before the written bytes are read back.
        SYS_FILE file(out.c_str());
        file.Recreate();
        ASSERT_EQ(HouseTypes::Write(file), 1);
    }
    EXPECT_EQ(ReadFileBytes(out), f.bytes);
}

TEST(TerrainPatterns, RowsAndTextureCorners)
{
    TempDir dir;
    TerrainPatterns::Clear();
    TerrainPatterns patterns;
    // 600 bytes are 100 rows of six, so row 99 is the last one the file supplies.
    std::string bytes(600, '\0');
    bytes[99 * 6 + 0] = 40;
    bytes[99 * 6 + 1] = 1;
    bytes[99 * 6 + 2] = 1;
    bytes[99 * 6 + 5] = 7;
    const std::string path = dir.File("pattern.dat");
    WriteFileBytes(path, bytes);
    // Row 150 lies beyond the file's rows and is filled first, to show that the read leaves it
    // alone.
    TerrainPatterns::SetRow(150, {1, 2, 3, 4, 5, 6});
    {
        SYS_FILE file(path.c_str());
        // 0 reports the short file, yet the rows it did contain are in the table afterwards,
        // unlike the definition readers, which need the full size.
        EXPECT_EQ(TerrainPatterns::Read(file), 0);
    }
    EXPECT_EQ(TerrainPatterns::Row(99).minimapColour, 40);
    EXPECT_EQ(TerrainPatterns::Row(99).walkable, 1);
    EXPECT_EQ(TerrainPatterns::Row(99).building, 1);
    EXPECT_EQ(TerrainPatterns::ClassOf(99), 7);
    // Rows past the end of a short file keep what they held.
    EXPECT_EQ(TerrainPatterns::Row(150).terrainClass, 6);

    // Tiles lie eight to a row, each 8192 units wide and high. The far edge is 7936 in u but 8191
    // in v. Orientation turns the corners: for tile 9 with orientation 1, the top left takes the
    // tile's lower left corner, at v = 8192 + 8191.
    struct Corner {
        int terrain, orientation, corner;
        int32_t u, v;
    } corners[] = {
        {200, 0, TerrainPatterns::kTopLeft, 0, 8192},
        {0, 2, TerrainPatterns::kTopLeft, 7936, 8191},
        {0, 0, TerrainPatterns::kBottomRight, 7936, 8191},
        {63, 0, TerrainPatterns::kTopLeft, 7 * 8192, 7 * 8192},
        {9, 1, TerrainPatterns::kTopLeft, 8192, 8192 + 8191},
        {9, 1, TerrainPatterns::kTopRight, 8192, 8192},
        {9, 3, TerrainPatterns::kBottomLeft, 8192, 8192},
        {9, 3, TerrainPatterns::kBottomRight, 8192, 8192 + 8191},
    };
    for (const Corner& c : corners) {
        // Only the low six bits pick the tile: 200 & 63 is 8, the first tile of the second row.
        const TexCoord t = TerrainPatterns::Coord(c.terrain & 63, c.orientation, c.corner);
        EXPECT_EQ(t.u, c.u) << c.terrain << "/" << c.orientation << "/" << c.corner;
        EXPECT_EQ(t.v, c.v) << c.terrain << "/" << c.orientation << "/" << c.corner;
    }
    // The rows are static and this test has no fixture, so it clears them itself for the tests
    // that follow.
    TerrainPatterns::Clear();
}

TEST(SineTable, BobsUpToNineAndBackToZero)
{
    SineTable::Build();
    EXPECT_EQ(SineTable::At(0), 0);
    EXPECT_EQ(SineTable::At(32), 9);
    EXPECT_EQ(SineTable::At(63), 0);
    // A half sine of height 9 over 64 steps gives 9 * 0.707 = 6.36 at step 16, stored as 6.
    EXPECT_EQ(SineTable::At(16), 6);
    // Starting at 1 keeps the mirrored index at 63 or below.
    for (int i = 1; i < 32; ++i) EXPECT_EQ(SineTable::At(uint32_t(i)), SineTable::At(uint32_t(64 - i))) << i;
}

TEST(NearDistance, IntegerTableAgreesWithTheScaledSum)
{
    EXPECT_EQ(NearDistance(10), 7u);
    EXPECT_EQ(NearDistance(30), 21u);
    // The two-argument form adds the absolute values and then scales: 3 + 4 = 7, times 0.7071 is
    // 4.95, cut to 4.
    EXPECT_EQ(NearDistance(-3, 4), 4u);
    EXPECT_EQ(NearDistance(0), 0u);
    for (uint32_t n = 0; n < 2048; ++n)
        ASSERT_EQ(NearDistance(n), uint32_t(std::trunc(0.707106781186595 * n))) << n;
    // The largest input must not wrap: the product needs more than 32 bits on the way, though the
    // result fits in 32.
    EXPECT_EQ(NearDistance(0xFFFFFFFFu), 3037000499u);
}

TEST(HouseSoundMap, LookupStopsAtTheFirstEmptyKey)
{
    HouseSoundMap map;
    EXPECT_EQ(map.Lookup(5), -1);
    map.keys[0] = 5;
    map.values[0] = 17;
    map.keys[2] = 9;  // behind an empty key: never found
    map.values[2] = 18;
    // 0xFFFF marks the end of the used entries. Its value 19 must never come back, even when
    // 0xFFFF itself is looked up.
    map.keys[1] = 0xFFFF;
    map.values[1] = 19;
    EXPECT_EQ(map.Lookup(5), 17);
    EXPECT_EQ(map.Lookup(9), -1);
    EXPECT_EQ(map.Lookup(0xFFFF), -1);
}
