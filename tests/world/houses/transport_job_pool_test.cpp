/*
 * Checks the list of transport jobs that ties houses, carriers and units together. A delivery
 * knows its source and destination from the start; a job for a ware on the ground or food for a
 * unit begins without a source and waits until MatchOffer finds a house for it. Adding, matching,
 * cancelling and removing jobs also move counters in the houses (inputOrdered, outputOffered, a
 * store's reserved count), so the tests compare those with the job's state. Ages decide which job
 * is served first, and several calls raise them as they search.
 */
#include "tests/world/houses/house_fixture.h"

#include "sys/byte_io.h"

#include <cstring>

namespace {

using namespace town;

// Three houses stand ready: the producer makes ware 2, the workshop takes it, and the store can
// hold it.
class TransportTest : public HouseWorld {
protected:
    void SetUp() override
    {
        HouseWorld::SetUp();
        store = Place(kStorehouse, 10);
        producer = Place(kProducer, 30);
        workshop = Place(kWorkshopB, 40);
    }
    TransportJob& J(uint16_t id) { return *jobs.Get(id); }
    // A carrier of player 0 that has taken the job.
    uint16_t Carrier(uint16_t job)
    {
        // Writes both sides of the link by hand: the unit holds the job id, and the job's state
        // says it is taken. Cancelling must undo the unit's side as well.
        const uint16_t u = units.Create(0, 0, 5, 5);
        units.Get(u)->SetU16At(UnitField::kCarrierJob, job);
        units.Get(u)->SetU8At(UnitField::kCarriedWare, 2);
        J(job).state = JobState::kTaken;
        return u;
    }
    uint16_t store = kNoHouse;
    uint16_t producer = kNoHouse;
    uint16_t workshop = kNoHouse;
};

TEST_F(TransportTest, TheFarOlderSpotJobWinsAndEveryScoredJobAges)
{
    // The producer's anchor is (30, 20): spots at |dx| + |dy| = 10 and 30.
    const uint16_t nearJob = jobs.AddGroundItem(35, 25, 0, 2);
    const uint16_t farJob = jobs.AddGroundItem(50, 30, 0, 2);
    const uint16_t otherWare = jobs.AddGroundItem(31, 20, 0, 3);
    const uint16_t otherOwner = jobs.AddGroundItem(31, 20, 1, 2);
    // The lower score wins: distances 10 and 30 weigh in as 7 and 21, and age is subtracted with a
    // floor of 0. Both scored jobs then grow older by one, including the winner, from 25 to 26.
    J(nearJob).age = 0;
    J(farJob).age = 25;  // score max(0, 21 - 25) = 0 against 7 - 0
    houses.Get(producer)->wares.outputStock[0] = 1;
    ASSERT_EQ(jobs.MatchOffer(producer, 2), 1);
    EXPECT_EQ(+J(farJob).state, JobState::kOpen);
    EXPECT_EQ(+J(farJob).source, producer);
    EXPECT_EQ(+J(nearJob).state, JobState::kNoSource);
    EXPECT_EQ(+J(nearJob).age, 1);
    EXPECT_EQ(+J(farJob).age, 26);
    EXPECT_EQ(+J(otherWare).age, kGroundWareAge) << "not scored";
    EXPECT_EQ(+J(otherOwner).age, kGroundWareAge);
    EXPECT_EQ(+houses.Get(producer)->wares.outputOffered[0], 1);
    EXPECT_EQ(jobs.MatchOffer(producer, 5), 0);
}

TEST_F(TransportTest, EqualScoresGoToTheLowerIdAndAgesSaturate)
{
    // Both spots lie two tiles from the anchor at (30, 20) and have the same age, so only the id
    // decides. One more step past kMaxAge must not wrap round to a small age.
    const uint16_t a = jobs.AddGroundItem(32, 20, 0, 2);
    const uint16_t b = jobs.AddGroundItem(28, 20, 0, 2);
    J(a).age = J(b).age = kMaxAge;
    ASSERT_EQ(jobs.MatchOffer(producer, 2), 1);
    EXPECT_EQ(+J(a).source, producer);
    EXPECT_EQ(+J(b).age, kMaxAge) << "the oldest job never turns youngest";
    EXPECT_EQ(+J(a).age, kMaxAge);
}

TEST_F(TransportTest, AProducerTakesOverAStoresJobAndTheReservationIsReleased)
{
    houses.Get(workshop)->acceptsDeliveries = 0;  // nobody else takes ware 2
    StoreOf(store)->AddWares(2, 5);
    const uint16_t job = jobs.AddGroundItem(33, 20, 0, 2);
    ASSERT_EQ(jobs.MatchOffer(store, 2), 1);
    EXPECT_EQ(+J(job).source, store);
    EXPECT_EQ(StoreOf(store)->Reserved(2), 1);
    EXPECT_EQ(jobs.MatchOffer(store, 2), 0) << "a store does not take over from a store";

    houses.Get(producer)->wares.outputStock[0] = 1;
    // The job already has a source, yet the producer's offer replaces the store. The store's
    // reservation is given back with it, or the ware would stay promised to a job the store no
    // longer serves.
    houses.Tick();
    EXPECT_EQ(+J(job).source, producer);
    EXPECT_EQ(+J(job).state, JobState::kOpen);
    EXPECT_EQ(StoreOf(store)->Reserved(2), 0);
    EXPECT_EQ(+houses.Get(producer)->wares.outputOffered[0], 1);
    EXPECT_TRUE(Deliveries().empty()) << "the spot job took the ware";
}

TEST_F(TransportTest, FoodJobsTakeAnyFoodAndFollowTheirUnit)
{
    // A food job is created for ware 10 yet matches other foods: the offer of 13 rewrites its
    // ware, while ware 2 is turned down.
    const uint16_t soldier = units.Create(15, 0, 34, 20);
    const uint16_t job = jobs.AddUnitSupply(soldier);
    ASSERT_NE(job, kNoJob);
    EXPECT_EQ(+J(job).kind, JobKind::kFood);
    EXPECT_EQ(+J(job).ware, 10);
    EXPECT_EQ(+J(job).age, kUrgentAge);
    HouseTypes::Edit(kProducer)->outputs[1] = 13;
    EXPECT_EQ(jobs.MatchOffer(producer, 2), 0) << "not a food";
    ASSERT_EQ(jobs.MatchOffer(producer, 13), 1);
    EXPECT_EQ(+J(job).ware, 13);
    EXPECT_EQ(+houses.Get(producer)->wares.outputOffered[1], 1);

    jobs.CancelForUnit(soldier);
    EXPECT_EQ(jobs.GetUsed(job), nullptr);
    EXPECT_EQ(+houses.Get(producer)->wares.outputOffered[1], 0) << "the offer came back";
    EXPECT_EQ(jobs.AddUnitSupply(kNoUnit), kNoJob);
}

TEST_F(TransportTest, CancellingForAHouseByKind)
{
    // Job, whether a carrier has it, which house goes, what is left.
    enum Left { kGone, kStays, kWaits };
    // The expected results follow the job's kind: deliveries and demands end with a house they
    // name, while spot and food jobs outlive their source and go back to waiting for another.
    struct Case {
        const char* what;
        uint8_t kind;
        bool taken;
        bool bySource;
        Left left;
    } cases[] = {
        {"delivery, source gone", JobKind::kDelivery, false, true, kGone},
        {"taken delivery, source gone", JobKind::kDelivery, true, true, kGone},
        {"delivery, destination gone", JobKind::kDelivery, false, false, kGone},
        {"taken delivery, destination gone", JobKind::kDelivery, true, false, kGone},
        {"demand, its house gone", JobKind::kDemand, false, false, kGone},
        {"spot job, source gone", JobKind::kGroundWare, false, true, kWaits},
        {"taken spot job, source gone", JobKind::kGroundWare, true, true, kWaits},
        {"food job, source gone", JobKind::kFood, false, true, kWaits},
        {"delivery, another house gone", JobKind::kDelivery, false, false, kStays},
    };
    const uint16_t soldier = units.Create(15, 0, 34, 20);
    for (const Case& c : cases) {
        // Init empties the pool for each case, and the counters are set again because the houses
        // live on through the loop.
        ASSERT_TRUE(jobs.Init());
        House& p = *houses.Get(producer);
        House& w = *houses.Get(workshop);
        p.wares.outputStock[0] = 3;
        p.wares.outputOffered[0] = 0;
        w.wares.inputOrdered[0] = 0;
        uint16_t job = kNoJob;
        switch (c.kind) {
        case JobKind::kDelivery: job = jobs.AddDelivery(producer, workshop, 2); break;
        case JobKind::kDemand: job = jobs.AddDemand(workshop, 3); break;
        // Spot and food jobs are created without a source, so MatchOffer first attaches the
        // producer; otherwise there would be no source to lose.
        case JobKind::kGroundWare:
            job = jobs.AddGroundItem(35, 20, 0, 2);
            jobs.MatchOffer(producer, 2);
            break;
        case JobKind::kFood:
            // The producer's output becomes a food just for this match and is put back to 2, which
            // the delivery case after it relies on.
            HouseTypes::Edit(kProducer)->outputs[0] = 8;
            job = jobs.AddUnitSupply(soldier);
            jobs.MatchOffer(producer, 8);
            HouseTypes::Edit(kProducer)->outputs[0] = 2;
            break;
        }
        ASSERT_NE(job, kNoJob) << c.what;
        const uint16_t carrier = c.taken ? Carrier(job) : kNoUnit;
        // A case by source removes the producer; the rest remove the workshop, except the kStays
        // case, which removes the uninvolved store.
        uint16_t gone = c.bySource ? producer : (c.kind == JobKind::kDemand || c.left != kStays ? workshop : store);
        jobs.CancelAllForHouse(gone);
        switch (c.left) {
        case kGone: EXPECT_EQ(jobs.GetUsed(job), nullptr) << c.what; break;
        case kStays: EXPECT_NE(jobs.GetUsed(job), nullptr) << c.what; break;
        case kWaits:
            ASSERT_NE(jobs.GetUsed(job), nullptr) << c.what;
            EXPECT_EQ(+J(job).state, JobState::kNoSource) << c.what;
            EXPECT_EQ(+J(job).source, 0xFFFF) << c.what;
            break;
        }
        if (c.kind == JobKind::kDelivery && c.left == kGone) {
            EXPECT_EQ(+w.wares.inputOrdered[0], 0) << c.what;
            if (!c.bySource) {
                EXPECT_EQ(+p.wares.outputOffered[0], 0) << c.what << ": the offer came back";
            }
        }
        if (carrier != kNoUnit) {
            EXPECT_EQ(units.Get(carrier)->CarrierJob(), 0xFFFF) << c.what << ": the carrier dropped it";
            units.Delete(carrier);
        }
    }
}

TEST_F(TransportTest, AddersFillTheRecordAndAFullPoolChangesNothing)
{
    const uint16_t d = jobs.AddDelivery(producer, workshop, 2);
    EXPECT_EQ(+J(d).kind, JobKind::kDelivery);
    EXPECT_EQ(+J(d).age, 0);
    EXPECT_EQ(+houses.Get(workshop)->wares.inputOrdered[0], 1);
    EXPECT_EQ(+houses.Get(producer)->wares.outputOffered[0], 1);
    const uint16_t inn = Place(kInn, 50);
    EXPECT_EQ(J(jobs.AddDelivery(producer, inn, 8)).age, kUrgentAge);
    const uint16_t demand = jobs.AddDemand(workshop, 3);
    EXPECT_EQ(+J(demand).source, 0xFFFF);
    EXPECT_EQ(+J(demand).age, kUrgentAge);
    const uint16_t spot = jobs.AddGroundItem(7, 9, 1, 4);
    EXPECT_EQ(+J(spot).SpotX(), 7);
    EXPECT_EQ(+J(spot).SpotY(), 9);
    EXPECT_EQ(+J(spot).owner, 1);

    ASSERT_TRUE(jobs.Init(1));
    jobs.AddGroundItem(1, 1, 0, 2);
    // Zeroed after the pool is cut down to one job and filled, so the zeros below show that the
    // refused adders left the counters alone.
    houses.Get(workshop)->wares.inputOrdered[0] = 0;
    houses.Get(producer)->wares.outputOffered[0] = 0;
    const uint16_t soldier = units.Create(15, 0, 34, 20);
    EXPECT_EQ(jobs.AddDelivery(producer, workshop, 2), kNoJob);
    EXPECT_EQ(jobs.AddHouseJob(producer, workshop), kNoJob);
    EXPECT_EQ(jobs.AddDemand(workshop, 3), kNoJob);
    EXPECT_EQ(jobs.AddGroundItem(2, 2, 0, 2), kNoJob);
    EXPECT_EQ(jobs.AddUnitSupply(soldier), kNoJob);
    EXPECT_EQ(+houses.Get(workshop)->wares.inputOrdered[0], 0);
    EXPECT_EQ(+houses.Get(producer)->wares.outputOffered[0], 0);
}

TEST_F(TransportTest, RemoveGivesBackTheOrderAndReopenResetsAge)
{
    uint16_t d = jobs.AddDelivery(producer, workshop, 2);
    Carrier(d);
    J(d).age = 40;
    // Reopen picks the state from the source: a job that still has one becomes open again, while a
    // spot job without one goes back to kNoSource.
    jobs.Reopen(d);
    EXPECT_EQ(+J(d).state, JobState::kOpen);
    EXPECT_EQ(+J(d).age, 0);
    d = jobs.Remove(d);
    EXPECT_EQ(d, kNoJob);
    EXPECT_EQ(+houses.Get(workshop)->wares.inputOrdered[0], 0);
    EXPECT_EQ(jobs.Remove(d), kNoJob);

    // A delivery already picked up (no source) is removed: its ware is lost and the
    // destination's order comes back instead of waiting for ever.
    const uint16_t carried = jobs.AddDelivery(producer, workshop, 2);
    J(carried).state = 0;
    J(carried).source = 0xFFFF;
    jobs.Reopen(carried);
    EXPECT_EQ(jobs.GetUsed(carried), nullptr);
    EXPECT_EQ(+houses.Get(workshop)->wares.inputOrdered[0], 0);

    const uint16_t demand = jobs.AddDemand(workshop, 3);
    J(demand).state = JobState::kTaken;
    jobs.Reopen(demand);
    EXPECT_EQ(+J(demand).state, JobState::kTaken) << "a demand only gets its age reset";
    EXPECT_EQ(+J(demand).age, 0);

    const uint16_t spot = jobs.AddGroundItem(35, 20, 0, 2);
    J(spot).state = JobState::kTaken;
    jobs.Reopen(spot);
    EXPECT_EQ(+J(spot).state, JobState::kNoSource);
    houses.Get(producer)->wares.outputStock[0] = 1;
    jobs.MatchOffer(producer, 2);
    J(spot).state = JobState::kTaken;
    jobs.Reopen(spot);
    EXPECT_EQ(+J(spot).state, JobState::kOpen);
}

TEST_F(TransportTest, OldestJobsForCarriersAreSortedByAge)
{
    houses.Get(producer)->wares.outputStock[0] = 5;
    const uint16_t a = jobs.AddDelivery(producer, workshop, 2);
    const uint16_t b = jobs.AddDelivery(producer, workshop, 2);
    const uint16_t c = jobs.AddDelivery(producer, workshop, 2);
    J(a).age = 5;
    J(b).age = 9;
    J(c).age = 5;
    jobs.AddDemand(workshop, 3);  // demands are not for carriers
    CarrierJobEntry out[2];
    // There is room for two entries: b goes from 9 to 10 and comes first, then a. The third job c
    // has the same age as a, does not push it out, and still ages from 5 to 6.
    EXPECT_EQ(jobs.OldestJobs(2, 0, out), 2u);
    EXPECT_EQ(out[0].job, b);
    EXPECT_EQ(out[0].age, 10);
    EXPECT_EQ(out[1].job, a) << "equal ages keep id order";
    EXPECT_EQ(+out[0].x, 30);
    EXPECT_EQ(+out[0].y, kRoadRow);
    EXPECT_EQ(+J(c).age, 6) << "every job considered ages";
    // With no jobs for player 1 the entries are overwritten with kNoJob, so results of the earlier
    // call do not linger in the array.
    EXPECT_EQ(jobs.OldestJobs(2, 1, out), 0u);
    EXPECT_EQ(out[0].job, kNoJob);
}

TEST_F(TransportTest, OldestDemandsPerUnitType)
{
    ASSERT_TRUE(jobs.Init());
    const uint16_t a = jobs.AddDemand(workshop, 3);
    const uint16_t b = jobs.AddDemand(producer, 3);
    const uint16_t c = jobs.AddDemand(workshop, 5);
    J(a).age = 10;
    J(b).age = 20;
    J(c).age = 7;
    uint16_t available[TransportJobPool::kUnitTypes];
    uint16_t out[TransportJobPool::kUnitTypes];
    // 0xFFFF means that no unit of the type is available; the 0 set for type 3 counts as
    // available.
    for (uint16_t& v : available) v = 0xFFFF;
    available[3] = 0;
    // The search goes by id: b at 20 replaces a at 10, and the dropped job keeps its age. Once a
    // stands at 30, b is met as the younger one and ages from 20 to 21.
    EXPECT_EQ(jobs.OldestDemands(0, available, out), 1);
    EXPECT_EQ(out[3], b);
    EXPECT_EQ(out[5], kNoJob) << "no unit of type 5 is available";
    EXPECT_EQ(+J(a).age, 10) << "the replaced job does not age";
    J(a).age = 30;
    jobs.OldestDemands(0, available, out);
    EXPECT_EQ(out[3], a);
    EXPECT_EQ(+J(b).age, 21) << "a younger job ages";
}

TEST_F(TransportTest, OldestJobOfHouse)
{
    EXPECT_EQ(jobs.OldestJobOfHouse(producer), kNoJob);
    const uint16_t a = jobs.AddDelivery(producer, workshop, 2);
    const uint16_t b = jobs.AddDelivery(producer, workshop, 2);
    J(a).age = 8;
    J(b).age = 3;
    // Equal ages go to the later job here, unlike OldestJobs, which keeps the earlier one first.
    // Only jobs with the house as their source count, so the workshop has none.
    EXPECT_EQ(jobs.OldestJobOfHouse(producer), a);
    J(b).age = 8;
    EXPECT_EQ(jobs.OldestJobOfHouse(producer), b) << "a later job of equal age is taken";
    EXPECT_EQ(jobs.OldestJobOfHouse(workshop), kNoJob);
}

TEST_F(TransportTest, SaveAndLoad)
{
    jobs.AddDelivery(producer, workshop, 2);
    jobs.AddGroundItem(3, 4, 1, 5);
    ByteWriter out;
    jobs.Save(out);
    const std::vector<uint8_t> bytes = out.Take();
    TransportJobPool loaded;
    ASSERT_TRUE(loaded.Init());
    ByteReader in(bytes.data(), bytes.size());
    ASSERT_TRUE(loaded.Load(in));
    EXPECT_EQ(loaded.pool().count(), jobs.pool().count());
    // The whole array is compared, free slots included, so Save and Load must carry unused records
    // as well.
    EXPECT_EQ(std::memcmp(loaded.pool().data(), jobs.pool().data(), jobs.pool().capacity() * sizeof(TransportJob)), 0);
}

}  // namespace
