// The order in which the sequence runner resumes waits, checked against a plain model over a long
// random run: sequences wait on next_frame() and on timed waits of a few lengths (so that dues tie
// and waits begun later fall due earlier), stop each other and themselves, start new sequences from
// inside (and then end at once, before waiting themselves), and slots are reused. The larger run keeps
// a few hundred alive, so the runner's wait lists grow in the middle of a phase. Every resume must be the one the model expects: one-frame
// waits first in the order begun, then due timed waits by (due time, order begun), and only waits
// begun before the previous sequence phase ended.
#include <map>
#include <optional>
#include <random>

#include <gtest/gtest.h>

#include "engine/engine.h"

#include "support/engine_fixture.h"

namespace lifesim {
namespace {

struct Owner : Behaviour {};

class SequenceOrderTest : public test::EngineTest {
protected:
    SequenceOrderTest() { Registry::get().add<Owner>("SequenceOrderOwner"); }
    SequenceRunner& runner() { return w().sequences(); }

    struct Wait {
        bool frame;
        double due;
        uint64_t order;
        uint64_t epoch;  // phases ended when it began
    };
    struct Seq {
        SequenceHandle handle;
        bool alive = true;
        std::optional<Wait> wait;
    };

    std::mt19937 rng{20261225};
    std::map<int, Seq> seqs;
    std::vector<Owner*> owners;
    double now = 0;
    uint64_t phases = 0, orders = 0, resumes = 0, ended = 0;
    int next_id = 0;

    int pick(int n) { return int(rng() % uint32_t(n)); }

    // The wait the runner must resume next, if any.
    std::optional<int> expected() const {
        std::optional<int> best;
        const Wait* bw = nullptr;
        for (const auto& [id, s] : seqs) {
            if (!s.wait || s.wait->epoch >= phases) continue;
            const Wait& x = *s.wait;
            if (!x.frame && x.due > now) continue;
            bool before = !bw || (x.frame != bw->frame ? x.frame
                                  : x.frame            ? x.order < bw->order
                                  : x.due != bw->due   ? x.due < bw->due
                                                       : x.order < bw->order);
            if (before) best = id, bw = &x;
        }
        return best;
    }

    void stop(int id) {
        Seq& s = seqs[id];
        s.alive = false;
        s.wait.reset();
        runner().stop(s.handle);
    }
    // A live sequence other than `self` whose handle is known.
    std::optional<int> other(int self) {
        std::vector<int> ids;
        for (auto& [id, s] : seqs)
            if (id != self && s.alive && !s.handle.is_null()) ids.push_back(id);
        if (ids.empty()) return std::nullopt;
        return ids[size_t(pick(int(ids.size())))];
    }

    Sequence body(int id) {
        for (int step = 0;; ++step) {
            const int action = pick(20);
            if (action == 0) {
                if (auto o = other(id)) stop(*o);
            } else if (action == 1 && step > 0) {
                stop(id);  // takes effect at the wait below
            } else if (action == 2) {
                spawn();
            } else if (action == 3 || action == 4) {
                if (action == 4) spawn();  // its first wait is filed while this one is ending
                seqs[id].alive = false;
                ++ended;
                co_return;
            }
            static constexpr float kLengths[] = {0.0f, 0.0f, 1.0f / 60, 0.05f, 0.05f, 0.1f, 0.3f, 0.25f};
            const bool frame = pick(4) == 0;
            const float len = kLengths[pick(8)];
            if (seqs[id].alive) seqs[id].wait = Wait{frame, now + double(len), orders++, phases};
            if (frame)
                co_await next_frame();
            else
                co_await seconds(len);
            ++resumes;
            EXPECT_EQ(expected(), std::optional<int>(id)) << "phase " << phases << ", time " << now;
            seqs[id].wait.reset();
        }
    }

    void spawn() {
        const int id = next_id++;
        seqs[id];  // known before its first run, which may already wait
        Owner& o = *owners[size_t(pick(int(owners.size())))];
        SequenceHandle h = runner().start(o, body(id));
        seqs[id].handle = h;
    }

    void run(size_t alive, int frames) {
        for (int i = 0; i < 5; ++i) owners.push_back(&w().create("Owner").add_component<Owner>());
        static constexpr double kSteps[] = {0.0, 1.0 / 60, 1.0 / 60, 1.0 / 30, 0.1};
        for (int frame = 0; frame < frames; ++frame) {
            now += kSteps[pick(5)];
            runner().set_now(now);
            // Between phases: stops from outside and new sequences, keeping `alive` alive.
            if (auto o = other(-1); o && pick(3) == 0) stop(*o);
            while (runner().live_count() < alive) spawn();
            runner().resume_due(now);
            // Everything that was due has been resumed.
            EXPECT_EQ(expected(), std::nullopt) << "after phase " << phases;
            ++phases;
            std::erase_if(seqs, [](const auto& e) { return !e.second.alive; });
        }
    }
};

TEST_F(SequenceOrderTest, RandomRunResumesInModelOrder) {
    run(40, 400);
    EXPECT_GT(resumes, 3000u);
    EXPECT_GT(ended, 100u);
}

TEST_F(SequenceOrderTest, RandomRunWithHundredsAliveResumesInModelOrder) {
    run(300, 60);
    EXPECT_GT(resumes, 3000u);
}

}  // namespace
}  // namespace lifesim
