// House work by table and small towns: building steps paid for by delivered material, the
// site image growing one step at a time, and production by house type.

#include "tests/world/units/town_fixture.h"

#include "sys/byte_io.h"
#include "world/map/map_search.h"

using namespace town;

namespace {

// Adds a site with chosen costs and steps, a builder that works as long as the site lets it, and a
// count of the demands posted for a house.
class HouseWork : public TownWorld {
protected:
    // A state-1 site of the test type with the costs and steps given.
    uint16_t BuildingSite(uint8_t costA, uint8_t costB, uint16_t stepsA, uint16_t stepsB, uint8_t type = kSiteType)
    {
        // The type table is shared by all houses of the type, so costs and steps are written
        // before construction starts and reads them.
        HouseType& t = *HouseTypes::Edit(type);
        t.buildCost[0] = costA;
        t.buildCost[1] = costB;
        t.buildSteps[0] = stepsA;
        t.buildSteps[1] = stepsB;
        t.stepDelay = 0;
        const uint16_t id = houses.Alloc(30, kRow, type, 0);
        houses.Get(id)->StartConstruction();
        return id;
    }

    // Builds while a builder could, as many steps as allowed; the steps done. The end of
    // phase 0 turns a builder away once (it then needs the phase's first stone), so a second
    // builder is asked as the idle builders do.
    int BuildWhileAllowed(House& h)
    {
        int steps = 0;
        for (int builder = 0; builder < 2; ++builder) {
            // NeedsBuilder is asked before each step because delivered material limits how far the
            // site may go. The bound of 100 keeps a site that never finishes from hanging the
            // test.
            while (h.IsSite() && h.NeedsBuilder() && steps < 100) {
                h.BuildStep();
                ++steps;
            }
        }
        return steps;
    }

    int DemandsFor(uint16_t house)
    {
        int n = 0;
        for (const TransportJob& j : Jobs()) n += j.kind == JobKind::kDemand && j.destination == house ? 1 : 0;
        return n;
    }
};

}  // namespace

// Delivered pieces set how far a phase may advance. With 6 steps for 3 pieces, the first piece
// allows building up to step 2 and the second up to step 4. The third completes the phase, and the
// step counter starts again at 1 in phase 1.
TEST_F(HouseWork, MaterialAllowsStepsAndEachBuiltChangeAddsFiftyHitPoints)
{
    const uint16_t id = BuildingSite(3, 2, 6, 4);
    House& h = *houses.Get(id);
    EXPECT_EQ(+h.state, HouseState::kBuilding);
    EXPECT_EQ(h.NeedsBuilder(), 0) << "nothing delivered";
    struct Row {
        uint8_t phase, delivered, stepAfter;
    };
    // Phase 0: 6 steps for 3 timber, 2 steps per piece; phase 1: 4 steps for 2 stone.
    const Row rows[] = {{0, 1, 2}, {0, 2, 4}, {0, 3, 1}};
    for (const Row& r : rows) {
        h.site.materialsDelivered[0] = r.delivered;
        BuildWhileAllowed(h);
        EXPECT_EQ(+h.site.phase, r.delivered == 3 ? 1 : 0) << +r.delivered;
        EXPECT_EQ(+h.site.buildStep, r.stepAfter) << +r.delivered;
    }
    EXPECT_EQ(h.hitPoints, 100) << "two built changes in phase 0";
    // One stone of two allows half of the four steps, so the site stops at step 2 until the second
    // arrives.
    h.site.materialsDelivered[1] = 1;
    BuildWhileAllowed(h);
    EXPECT_EQ(+h.site.buildStep, 2);
    h.site.materialsDelivered[1] = 2;
    BuildWhileAllowed(h);
    EXPECT_TRUE(h.IsFinished());
    EXPECT_EQ(+h.state, HouseState::kWorking) << "no worker type";
    // The growing image is of use only during construction and is freed when the house is
    // finished.
    EXPECT_EQ(houses.siteImageCount(), 0u);
}

// The workshop has to wait for its one worker, while the barracks works at once and still asks for
// three units.
TEST_F(HouseWork, FinishedHousesWaitForTheirWorkersAndABarracksForThree)
{
    HouseTypes::Edit(kWorkshopA)->workerType = 3;
    struct Row {
        uint8_t type;
        uint8_t state;
        int demands;
    };
    const Row rows[] = {{kWorkshopA, HouseState::kWaitingForWorker, 1}, {kBarracks, HouseState::kWorking, 3}};
    for (const Row& r : rows) {
        // With no cost the phases are limited by their steps alone. A rule that divided by the
        // cost would break here.
        const uint16_t id = BuildingSite(0, 0, 2, 2, r.type);
        House& h = *houses.Get(id);
        EXPECT_GT(BuildWhileAllowed(h), 0) << "a phase costing nothing needs no material";
        ASSERT_TRUE(h.IsFinished()) << +r.type;
        EXPECT_EQ(+h.state, r.state) << +r.type;
        EXPECT_EQ(DemandsFor(id), r.demands) << +r.type;
        // Every site is built at column 30, so the first house has to go before the next is
        // started.
        houses.Destroy(id);
    }
}

// A mask gives each pixel the number of the step that reveals it. Step 2 copies the scaffold
// pixels whose mask value is 2, here the middle row of eights, and leaves the rest of the image at
// 0.
TEST_F(HouseWork, DrawBuildStepCopiesExactlyOneStepsPixelsAndASaveKeepsTheImage)
{
    // Picture 1, scaffold 2, masks 3 and 4 (ids of the site type), 4 x 3 pixels at (-2, -3).
    HouseType& t = *HouseTypes::Edit(kSiteType);
    t.picture = 1;
    t.framePicture = 2;
    t.stageMasks[0] = 3;
    t.stageMasks[1] = 4;
    // Five entries make picture numbers 1 to 4 valid.
    ASSERT_TRUE(host.houseSprites.Resize(5));
    const uint8_t scaffold[12] = {7, 7, 7, 7, 8, 8, 8, 8, 9, 9, 9, 9};
    const uint8_t mask[12] = {3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1};
    for (auto [number, pixels] : {std::pair{2, scaffold}, std::pair{3, mask}, std::pair{1, scaffold}, std::pair{4, mask}}) {
        SYS_BITMAP image;
        image.Create(4, 3, pixels);
        image.xOffset = -2;
        image.yOffset = -3;
        ASSERT_TRUE(host.houseSprites.SetImage(uint32_t(number), image));
        image.Free();
    }
    // The pictures have to be in place by now, because the site image takes its size and offsets
    // from them.
    const uint16_t id = BuildingSite(1, 1, 4, 4);
    SYS_BITMAP* image = houses.SiteImage(id);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(+image->width, 4);
    EXPECT_EQ(image->xOffset, -2);
    houses.Get(id)->DrawBuildStep(2);
    const std::vector<uint8_t> after(image->pixels, image->pixels + 12);
    EXPECT_EQ(after, (std::vector<uint8_t>{0, 0, 0, 0, 8, 8, 8, 8, 0, 0, 0, 0})) << "only the step-2 row";
    const std::vector<uint8_t> saved = [&] {
        ByteWriter out;
        houses.Save(out);
        return out.bytes();
    }();
    HousePool loaded;
    ASSERT_TRUE(loaded.Init());
    ByteReader in(saved.data(), saved.size());
    ASSERT_TRUE(loaded.Load(in));
    ASSERT_NE(loaded.SiteImage(id), nullptr);
    // The zeros matter as well: a load that redrew the picture instead of restoring it could fill
    // rows not yet built.
    EXPECT_EQ(std::vector<uint8_t>(loaded.SiteImage(id)->pixels, loaded.SiteImage(id)->pixels + 12), after);
}

// The first two bytes of the type area hold the orders for each output slot, and byte 4 holds the
// slot last made. The search begins after that slot, so from 0 it makes slot 1 first. Slot 1 then
// has no orders left, and slot 0 is made twice.
TEST_F(HouseWork, WorkshopMakesItsOrdersRoundRobinThenStops)
{
    HouseType& t = *HouseTypes::Edit(kWorkshopB);
    t.workerType = HouseType::kNoWorker;
    t.outputs[1] = 20;  // two timber
    const uint16_t id = Place(kWorkshopB, 30);
    House& h = *houses.Get(id);
    h.wares.inputStock[0] = 20;
    h.SetU8At(House::kTypeAreaStart, 2);
    h.SetU8At(House::kTypeAreaStart + 1, 1);
    std::vector<int> made;
    for (int round = 0; round < 6; ++round) {
        // Orders run out after three rounds with 16 pieces of input left, so it is the orders that
        // stop the work.
        if (!h.CanProduce()) break;
        h.Produce();
        made.push_back(h.U8At(House::kTypeAreaStart + 4));
        h.FinishProduction();
    }
    EXPECT_EQ(made, (std::vector<int>{1, 0, 0})) << "slots after the last made";
    EXPECT_EQ(+h.wares.outputStock[0], 2);
    EXPECT_EQ(+h.wares.outputStock[1], 1);
    // Four pieces are used for three products, because the ware in slot 1 costs two and each of
    // the others one.
    EXPECT_EQ(+h.wares.inputStock[0], 16);
}

// A generic house makes all its outputs together, so five pieces in one slot block the whole
// house.
TEST_F(HouseWork, OneFullOutputStopsAGenericHouse)
{
    HouseType& t = *HouseTypes::Edit(kProducer);
    t.outputs[1] = 9;
    const uint16_t id = Place(kProducer, 30);
    House& h = *houses.Get(id);
    EXPECT_EQ(h.CanProduce(), 1);
    h.wares.outputStock[0] = 5;
    EXPECT_EQ(h.CanProduce(), 0) << "the other slot has room, still no";
}

// Finding nothing in the ground turns the mine to kExhausted, after which it cannot produce. This
// happens for both owners, and only the message depends on the local player.
TEST_F(HouseWork, AMineAddsItsLastOutputThenIsExhaustedForTheLocalPlayerOnly)
{
    for (uint8_t owner : {0, 1}) {
        const uint32_t before = messages.nextOrder();
        const uint16_t id = Place(3, uint8_t(20 + 20 * owner), owner);
        House& h = *houses.Get(id);
        // The state is set by hand so that FinishProduction can be called without waiting for the
        // work time.
        h.state = HouseState::kProducing;
        h.FinishProduction();  // no ore in the ground
        EXPECT_EQ(+h.wares.outputStock[0], 0) << "type 3 has no output in the test town";
        EXPECT_EQ(+h.state, HouseState::kExhausted);
        EXPECT_EQ(h.CanProduce(), 0);
        EXPECT_EQ(messages.nextOrder() != before, owner == 0) << "message for the local player only";
    }
}

// With two orders for each unit type the house switches type after every unit. Each unit costs
// five pieces of input, so four of them take the stock from 50 to 30.
TEST_F(HouseWork, TheMakerAlternatesItsTwoUnitTypes)
{
    HouseType& t = *HouseTypes::Edit(HouseKind::kMaker);
    t.inputs[0] = 6;
    const uint16_t id = Place(HouseKind::kMaker, 30);
    House& h = *houses.Get(id);
    h.SetU8At(House::kTypeAreaStart, 2);
    h.SetU8At(House::kTypeAreaStart + 1, 2);
    h.wares.inputStock[0] = 50;
    std::vector<int> made;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(h.CanProduce(), 1);
        h.Produce();
        h.FinishProduction();
        // New units join the end of the queue, so the walk records only the unit that has no
        // successor. Taking the head would give the first unit every time.
        for (uint16_t u = h.queue; u != kNoUnit; u = units.Get(u)->U16At(UnitField::kQueueNext)) {
            if (units.Get(u)->U16At(UnitField::kQueueNext) == kNoUnit) made.push_back(units.Get(u)->type);
        }
    }
    EXPECT_EQ(made, (std::vector<int>{28, 29, 28, 29}));
    EXPECT_EQ(h.CanProduce(), 0) << "orders done";
    EXPECT_EQ(+h.wares.inputStock[0], 30);
}

TEST_F(HouseWork, AWoodcutterWithoutTreesPlantsAndAHungryWorkerLeaves)
{
    HouseTypes::Edit(9)->workerType = 1;
    const uint16_t lodge = Place(9, 30);
    House& h = *houses.Get(lodge);
    const uint16_t worker = Person(1, 30, kRoadRow + 2);
    // The home is set before the worker goes in, as FirstWorker has to find it as this house's own
    // worker.
    units.Get(worker)->home = lodge;
    units.GoInside(lodge, worker);
    ASSERT_EQ(h.FirstWorker(false), worker);
    h.Produce();  // no trees: free planting spots
    EXPECT_EQ(+units.Get(worker)->phase, 6);
    EXPECT_EQ(+units.Get(worker)->animExtra, 9) << "planting";
    EXPECT_EQ(+h.state, HouseState::kProducing);
    EXPECT_EQ(+units.Get(worker)->action, kActionInQueue) << "on its way out";

    // A hungry worker is sent out to eat and production waits.
    const uint16_t shop = Place(kWorkshopB, 50);
    House& s = *houses.Get(shop);
    const uint16_t smith = Person(3, 50, kRoadRow + 2);
    units.Get(smith)->home = shop;
    units.GoInside(shop, smith);
    s.state = HouseState::kWorking;
    // Timer, input and orders all allow production here, so only the worker's hunger can hold it
    // back.
    s.timer = 0;
    s.wares.inputStock[0] = 5;
    s.SetU8At(House::kTypeAreaStart, 3);
    units.Get(smith)->food = 30;
    houses.Tick();
    EXPECT_EQ(+units.Get(smith)->phase, 1);
    EXPECT_EQ(+units.Get(smith)->action, kActionInQueue);
    EXPECT_EQ(+s.workerInside, 0);
    EXPECT_EQ(+s.state, HouseState::kWorking) << "production waits";
    EXPECT_EQ(invariants::Check(), "");
}

// Each round either feeds one animal, which costs one piece of input, or empties a slot of three
// and yields the output. Which one happens varies, so the test checks the effects of whichever it
// sees.
TEST_F(HouseWork, AnimalFarmsGrowASlotOrSlaughterAFullOne)
{
    HouseType& t = *HouseTypes::Edit(kFarm);
    t.inputs[0] = 9;
    t.outputs[0] = 14;
    const uint16_t id = Place(kFarm, 30);
    House& h = *houses.Get(id);
    h.wares.inputStock[0] = 50;
    int grown = 0, slaughtered = 0;
    // Five slots of at most three hold 15 animals, so 40 rounds cannot all be growth. The first
    // round cannot be a slaughter, because all slots start empty.
    for (int i = 0; i < 40; ++i) {
        const int animalsBefore = h.typeArea[0] + h.typeArea[1] + h.typeArea[2] + h.typeArea[3] + h.typeArea[4];
        const uint8_t stockBefore = h.wares.inputStock[0];
        ASSERT_EQ(h.CanProduce(), 1);
        h.Produce();
        h.FinishProduction();
        const int animals = h.typeArea[0] + h.typeArea[1] + h.typeArea[2] + h.typeArea[3] + h.typeArea[4];
        if (animals > animalsBefore) {
            ++grown;
            EXPECT_EQ(+h.wares.inputStock[0], stockBefore - 1) << "fed";
        } else {
            ++slaughtered;
            EXPECT_EQ(animals, animalsBefore - 3) << "a slot of 3 back to 0";
            EXPECT_EQ(+h.wares.inputStock[0], stockBefore) << "no feed used";
        }
        // The output is emptied each round, otherwise a full slot would stop the farm and fail the
        // CanProduce check.
        h.wares.outputStock[0] = 0;
        for (uint8_t slot : h.typeArea) {
            if (slot > 3) FAIL() << "slots stay 0..3";
        }
    }
    EXPECT_GT(grown, 0);
    EXPECT_GT(slaughtered, 0);
    // The statistics must count one product for each slaughter and none for growth.
    EXPECT_EQ(tally.ProducedOf(0, 14), uint32_t(slaughtered));
}
