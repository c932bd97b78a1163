// Sequences (C++20 coroutines) on SequenceRunner, and delayed calls on DelayedCalls.
//  - 10,000 sequences waiting on seconds(1000) cost nothing per frame: resume_due with nothing due
//    is a top check, the same for 1,000 or 100,000 waiting (ns_per_call).
//  - Resuming a due sequence (timed wait or next_frame) costs at most 2x a bare
//    coroutine_handle::resume() of a trivial coroutine (ns_per_resume beside the baseline).
// The runner is driven directly (resume_due with our own clock), as Engine::run_frame does.
#include <coroutine>
#include <vector>

#include "bench_common.h"

namespace lifesim::bench {
namespace {

// ---- Baseline: a bare coroutine and a loop of coroutine_handle::resume() --------------------------

struct Bare {
    struct promise_type {
        Bare get_return_object() { return Bare{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept {}
    };
    std::coroutine_handle<promise_type> h;
};

// Suspends forever, one step per resume, counting its steps.
Bare bare_loop(uint32_t* counter) {
    for (;;) {
        ++*counter;
        co_await std::suspend_always{};
    }
}

void BM_Raw_CoroutineResume(benchmark::State& state) {
    const int n = int(state.range(0));
    std::vector<uint32_t> counters(static_cast<size_t>(n));
    std::vector<std::coroutine_handle<>> hs;
    for (int i = 0; i < n; ++i) hs.push_back(bare_loop(&counters[size_t(i)]).h);
    for (auto h : hs) h.resume();
    for (auto _ : state) {
        for (auto h : hs) h.resume();
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_resume"] = ns_per(n);
    for (auto h : hs) h.destroy();
}
BENCHMARK(BM_Raw_CoroutineResume)->Arg(1)->Arg(10'000);

// ---- Sequences ---------------------------------------------------------------------------------

struct Waiter : Behaviour {
    uint32_t steps = 0;
    Sequence far() {
        for (;;) {
            co_await seconds(1000.0f);
            ++steps;
        }
    }
    // Due again in the next frame: every frame resumes it once.
    Sequence every_frame_timed() {
        for (;;) {
            co_await seconds(0.0f);
            ++steps;
        }
    }
    Sequence every_frame() {
        for (;;) {
            co_await next_frame();
            ++steps;
        }
    }
};

// A world with `owners` behaviours; sequences are spread over them.
struct SequenceRig {
    std::unique_ptr<Engine> eng = make_engine();
    std::vector<Waiter*> owners;
    double now = 0;
    explicit SequenceRig(int n_owners = 100) {
        Registry::get().add<Waiter>("BenchWaiter");
        for (int i = 0; i < n_owners; ++i) owners.push_back(&eng->world().create(object_name(i)).add_component<Waiter>());
    }
    SequenceRunner& runner() { return eng->world().sequences(); }
    Waiter& owner(int i) { return *owners[size_t(i) % owners.size()]; }
    void frame() {
        now += 1.0 / 60.0;
        runner().resume_due(now);
    }
};

// 1,000 / 10,000 / 100,000 sequences waiting 1000 s; one resume_due per iteration, nothing due.
void BM_ResumeDue_NothingDue(benchmark::State& state) {
    const int n = int(state.range(0));
    SequenceRig rig;
    for (int i = 0; i < n; ++i) rig.owner(i).start_sequence(rig.owner(i).far());
    rig.frame();
    rig.frame();
    for (auto _ : state) {
        rig.runner().resume_due(rig.now);  // same time: nothing becomes due
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_call"] = ns_per(1);
    state.counters["waiting"] = double(rig.runner().live_count());
}
BENCHMARK(BM_ResumeDue_NothingDue)->Arg(1'000)->Arg(10'000)->Arg(100'000);

// `due` sequences resumed every frame (timed waits of 0 s, or next_frame), beside 10,000 sequences
// waiting 1000 s that stay in the timed-wait structure.
void resume_due_each_frame(benchmark::State& state, bool timed) {
    const int due = int(state.range(0));
    SequenceRig rig;
    for (int i = 0; i < int(state.range(1)); ++i) rig.owner(i).start_sequence(rig.owner(i).far());
    for (int i = 0; i < due; ++i)
        rig.owner(i).start_sequence(timed ? rig.owner(i).every_frame_timed() : rig.owner(i).every_frame());
    rig.frame();
    rig.frame();
    for (auto _ : state) {
        rig.frame();
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_resume"] = ns_per(due);
}

void BM_ResumeDue_TimedWaits(benchmark::State& state) { resume_due_each_frame(state, true); }
BENCHMARK(BM_ResumeDue_TimedWaits)->Args({10'000, 10'000})->Args({10'000, 0})->Args({1'000, 0});

void BM_ResumeDue_NextFrame(benchmark::State& state) { resume_due_each_frame(state, false); }
BENCHMARK(BM_ResumeDue_NextFrame)->Args({10'000, 10'000})->Args({10'000, 0})->Args({1'000, 0});

// ---- Delayed calls (informative; no per-call target) --------------------------------------------

struct Ticker : Behaviour {
    uint32_t ticks = 0;
    void Tick() { ++ticks; }
    static void describe(ClassBuilder<Ticker>& c) { c.op("Tick", &Ticker::Tick); }
};

// `n` repeating calls, each due every frame; one run_due per iteration.
void BM_DelayedCalls_RepeatingDue(benchmark::State& state) {
    const int n = int(state.range(0));
    auto eng = make_engine();
    Registry::get().add<Ticker>("BenchTicker", &Ticker::describe);
    for (int i = 0; i < n; ++i)
        eng->world().create(object_name(i)).add_component<Ticker>().invoke_repeating("Tick", 0.0f, 1.0f / 120.0f);
    double now = 0;
    for (int i = 0; i < 2; ++i) eng->world().delayed_calls().run_due(now += 1.0 / 60.0);
    for (auto _ : state) {
        eng->world().delayed_calls().run_due(now += 1.0 / 60.0);
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_call"] = ns_per(n);
}
BENCHMARK(BM_DelayedCalls_RepeatingDue)->Arg(10'000);

}  // namespace
}  // namespace lifesim::bench

BENCHMARK_MAIN();
