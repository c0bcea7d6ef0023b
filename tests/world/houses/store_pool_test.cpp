/*
 * Checks a storehouse's inventory and the way its stock becomes deliveries. For each ware a store
 * keeps a stock, a reserved count and an accept flag. House ticks offer stock to houses that want
 * it and raise the reserved count, while the stock itself waits for a carrier. The tests place
 * houses, add wares, tick the houses and then read the store and the list of deliveries.
 */
#include "tests/world/houses/house_fixture.h"

#include "sys/byte_io.h"

namespace {

using namespace town;

class StoreTest : public HouseWorld {
protected:
    void SetUp() override
    {
        HouseWorld::SetUp();
        store = Place(kStorehouse, 10);
    }
    Store& S() { return *StoreOf(store); }
    uint16_t store = kNoHouse;
};

TEST_F(StoreTest, ANewStoreAcceptsEverythingAndHoldsNothing)
{
    for (uint8_t w = 0; w < Store::kWares; ++w) {
        EXPECT_TRUE(S().Accepts(w));
        EXPECT_EQ(S().Stock(w), 0);
        EXPECT_EQ(S().Reserved(w), 0);
    }
    EXPECT_EQ(+S().house, store);
    EXPECT_EQ(+S().owner, 0);
    EXPECT_FALSE(S().Accepts(28)) << "past the wares";
    EXPECT_EQ(S().TakeWare(28), 0);
}

TEST_F(StoreTest, WareWithoutTakerIsNotOfferedAndAConsumerGetsAtMostThreeReserved)
{
    S().AddWares(2, 10);
    // Nobody wants ware 2 until the workshop is placed, so these ticks reserve nothing. With the
    // workshop, one reservation a tick would come to six, but the limit stops it at three.
    for (int i = 0; i < 5; ++i) houses.Tick();
    EXPECT_EQ(S().Reserved(2), 0);
    EXPECT_TRUE(Deliveries().empty());

    const uint16_t workshop = Place(kWorkshopB, 30);
    for (int i = 0; i < 6; ++i) houses.Tick();
    EXPECT_EQ(S().Reserved(2), 3) << "three deliveries out at once";
    EXPECT_EQ(Deliveries().size(), 3u);
    EXPECT_EQ(+houses.Get(workshop)->wares.inputOrdered[0], 3);
    EXPECT_EQ(S().Stock(2), 10) << "reserved wares stay until a carrier takes them";
}

TEST_F(StoreTest, FiveOffersEndARound)
{
    // The edits make the two workshops want wares 2 to 7 between them. Wares 2 to 6 use up the
    // five offers of each of the first three rounds and then have three out. Only on the fourth
    // tick are they passed over, and 7 gets its turn.
    HouseTypes::Edit(kWorkshopA)->inputs[2] = 7;
    HouseTypes::Edit(kWorkshopB)->inputs[1] = 3;
    HouseTypes::Edit(kWorkshopB)->inputs[2] = 4;
    HouseTypes::Edit(kWorkshopB)->inputs[3] = 5;
    Place(kWorkshopA, 30);
    Place(kWorkshopB, 40);
    for (uint8_t w = 2; w <= 7; ++w) S().AddWares(w, 10);
    houses.Tick();
    std::vector<TransportJob> d = Deliveries();
    ASSERT_EQ(d.size(), 5u) << "six wares wanted, five offered";
    for (const TransportJob& j : d) EXPECT_NE(+j.ware, 7);
    houses.Tick();
    houses.Tick();
    EXPECT_EQ(S().Reserved(2), 3);
    EXPECT_EQ(S().Reserved(7), 0);
    houses.Tick();
    EXPECT_EQ(S().Reserved(7), 1) << "wares with three out make room for the rest";
    EXPECT_EQ(S().Reserved(2), 3);
}

TEST_F(StoreTest, ARefusedWareIsNeverSentHereButItsStockStillGoesOut)
{
    const uint16_t source = Place(kProducer, 20);
    S().ToggleAccept(2);
    EXPECT_FALSE(S().Accepts(2));
    EXPECT_EQ(houses.FindDestination(source, 2), kNoHouse);
    EXPECT_EQ(houses.FindDestination(source, 3), store);

    S().AddWares(2, 2);
    const uint16_t workshop = Place(kWorkshopB, 30);
    houses.Tick();
    ASSERT_EQ(Deliveries().size(), 1u);
    EXPECT_EQ(+Deliveries()[0].source, store);
    EXPECT_EQ(+Deliveries()[0].destination, workshop);
    EXPECT_FALSE(S().Accepts(2)) << "a reservation keeps the accept bit";
    EXPECT_EQ(S().Reserved(2), 1);
}

TEST_F(StoreTest, CountsSaturateAndKeepTheAcceptBit)
{
    // Cut to 16 bits the amount would be 0xFFF0, so reading 0xFFFF shows that the sum is clamped
    // and not wrapped.
    S().AddWares(4, 0xFFFF0);
    EXPECT_EQ(S().Stock(4), 0xFFFF);
    S().AddWare(4);
    EXPECT_EQ(S().Stock(4), 0xFFFF);
    for (int i = 0; i < 0x8001; ++i) S().ReserveIn(4);
    EXPECT_EQ(S().Reserved(4), 0x7FFF);
    EXPECT_TRUE(S().Accepts(4)) << "the reserved count never runs into the accept bit";
    S().ToggleAccept(4);
    EXPECT_EQ(S().Reserved(4), 0x7FFF);
    S().UnreserveIn(4);
    EXPECT_EQ(S().Reserved(4), 0x7FFE);
    EXPECT_FALSE(S().Accepts(4));
    // The count stands at 0x7FFE, two below the number of calls, so the last two meet zero and
    // must not borrow from the accept bit.
    for (int i = 0; i < 0x8000; ++i) S().UnreserveIn(4);
    EXPECT_EQ(S().Reserved(4), 0);
    EXPECT_FALSE(S().Accepts(4));
    EXPECT_EQ(S().TakeWare(9), 0) << "nothing to take";
}

TEST_F(StoreTest, AddWareToNthCountsThePlayersStoresInIdOrder)
{
    const uint16_t other = Place(kStorehouse, 30, 1);
    const uint16_t second = Place(kStorehouse, 40);
    // The last argument counts from 1 over the player's own stores: the second of player 0 is the
    // one at 40, since the one at 30 belongs to player 1. Position 0 and ware 28 are ignored.
    stores.AddWareToNth(0, 5, 7, 2);
    EXPECT_EQ(StoreOf(second)->Stock(5), 7);
    EXPECT_EQ(S().Stock(5), 0);
    stores.AddWareToNth(1, 5, 3, 2);
    EXPECT_EQ(StoreOf(other)->Stock(5), 0) << "player 1 has one store";
    stores.AddWareToNth(1, 5, 3, 1);
    EXPECT_EQ(StoreOf(other)->Stock(5), 3);
    stores.AddWareToNth(0, 28, 3, 1);
    stores.AddWareToNth(0, 5, 3, 0);
    EXPECT_EQ(S().Stock(5), 0);
}

TEST_F(StoreTest, CreateAndRemove)
{
    storeCapacity = 1;
    ASSERT_TRUE(stores.Init(storeCapacity));
    EXPECT_EQ(stores.Create(kNoHouse), kNoStore) << "no such house";
    const uint16_t id = stores.Create(store);
    ASSERT_EQ(id, 0);
    EXPECT_EQ(stores.Create(store), kNoStore) << "full";
    // Remove returns kNoStore for a valid id as well as for none, so a holder can overwrite its id
    // with the result.
    EXPECT_EQ(stores.Remove(id), kNoStore);
    EXPECT_EQ(stores.GetUsed(id), nullptr);
    EXPECT_EQ(stores.Remove(kNoStore), kNoStore);
    EXPECT_EQ(stores.Get(1), nullptr);
}

TEST_F(StoreTest, SaveAndLoadKeepTheInventories)
{
    S().AddWares(3, 12);
    S().ReserveIn(3);
    S().ToggleAccept(7);
    ByteWriter out;
    stores.Save(out);
    const std::vector<uint8_t> bytes = out.Take();
    StorePool loaded;
    ASSERT_TRUE(loaded.Init());
    ByteReader in(bytes.data(), bytes.size());
    ASSERT_TRUE(loaded.Load(in));
    // The id comes from the house, which is not part of the saved pool, so a store must come back
    // in the same slot.
    const Store& s = *loaded.GetUsed(houses.Get(store)->StoreId());
    EXPECT_EQ(s.Stock(3), 12);
    EXPECT_EQ(s.Reserved(3), 1);
    EXPECT_FALSE(s.Accepts(7));
    ByteReader cut(bytes.data(), bytes.size() - 1);
    EXPECT_FALSE(loaded.Load(cut));
}

}  // namespace
