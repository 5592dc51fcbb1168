// The request executor and the worker channels.

#include <atomic>
#include <chrono>
#include <thread>

#include "app/request_executor.h"
#include "app/workers.h"
#include "app/status/status.h"
#include "fixture.h"

namespace apptest {
namespace {

using namespace app::request;

// Each case starts its own Simulator, so the focus and call counts begin from nothing; the queue
// is set directly and carried out in one call. The last typing request in the queue decides: with
// Begin, End, Begin the canvas ends focused after exactly one focus call, while with Begin then
// End no focus call is made at all.
TEST_F(Core, OnlyTheNewestFocusRequestCounts) {
    struct Case {
        std::vector<app::PlatformRequest> queue;
        bool focused;
        int calls;
    };
    std::vector<Case> cases;
    cases.push_back({{BeginTyping{}}, true, 1});
    cases.push_back({{BeginTyping{}, EndTyping{}}, false, 0});  // end wins; focus was never taken
    cases.push_back({{EndTyping{}, BeginTyping{}}, true, 1});
    cases.push_back({{BeginTyping{}, EndTyping{}, BeginTyping{}}, true, 1});
    for (auto& c : cases) {
        platform::Simulator fresh(full_hd(), testing_support::font_dir());
        fresh.start();
        fresh.app().requests = c.queue;
        // A held half of a character pair; only the cases that take the focus expect it to be
        // cleared.
        fresh.app().book.high_surrogate = u'\xD83D';
        EXPECT_TRUE(app::execute_requests(fresh.app(), fresh.shell()));
        EXPECT_TRUE(fresh.app().requests.empty());
        EXPECT_EQ(fresh.shell().canvas_focused(), c.focused);
        EXPECT_EQ(fresh.shell().focus_calls(), c.calls);
        EXPECT_EQ(fresh.app().book.typing_focus, c.focused);
        if (c.calls) {
            EXPECT_FALSE(fresh.app().book.high_surrogate) << "a held half character is dropped";
        }
    }
}

// Begin then End costs two focus calls, one to take the focus and one to give it back; an End with
// the focus already given back asks the shell for nothing.
TEST_F(Core, EndTypingGivesTheFocusBack) {
    app().requests = {BeginTyping{}};
    app::execute_requests(app(), shell());
    app().requests = {EndTyping{}};
    app::execute_requests(app(), shell());
    EXPECT_FALSE(shell().canvas_focused());
    EXPECT_EQ(shell().focus_calls(), 2);
    app().requests = {EndTyping{}};
    app::execute_requests(app(), shell());
    EXPECT_EQ(shell().focus_calls(), 2) << "ending twice asks nothing more";
}

// The colour answer equals the ink, so the dialog refuses and raises its own toast. Both
// screenshots are carried out as one, and the screenshot runs before the dialog even though the
// dialog is queued first; the toast's anchor shows which ran last.
TEST_F(Core, ScreenshotsOfOneStepBecomeOneTakenBeforeTheOtherKinds) {
    shell().set_colour_answer(app().settings.ink);  // the dialog then refuses with its own toast
    app().requests = {BoardColourDialog{{1, 2, 3, 255}}, Screenshot{}, Screenshot{}};
    EXPECT_TRUE(app::execute_requests(app(), shell()));
    EXPECT_EQ(shell().screenshot_count(), 1);
    EXPECT_EQ(shell().colour_dialog_count(), 1);
    EXPECT_EQ(shell().last_colour_initial(), (base::Rgba{1, 2, 3, 255}));
    ASSERT_TRUE(app().toast);
    EXPECT_EQ(app().toast->anchor, 14) << "the dialog ran after the screenshot";
}

// Three dialog outcomes: another colour turns the board on in it with alpha forced to 255
// ({0,128,0,7} becomes {0,128,0,255}); the ink's colour is kept as the custom swatch but refused
// as board, leaving the board off in its old colour; a cancel changes nothing.
TEST_F(Core, BoardColourDialogRule) {
    // Confirmed with another colour: board on in that colour (alpha forced to 255).
    shell().set_colour_answer(base::Rgba{0, 128, 0, 7});
    app().requests = {BoardColourDialog{app().settings.board_colour}};
    app::execute_requests(app(), shell());
    EXPECT_TRUE(app().settings.board_on);
    EXPECT_EQ(app().settings.board_colour, (base::Rgba{0, 128, 0, 255}));
    EXPECT_EQ(app().settings.board_custom, (base::Rgba{0, 128, 0, 255}));

    // Confirmed with the ink's colour: remembered as the custom swatch, refused as board.
    app().settings.board_on = false;
    shell().set_colour_answer(app().settings.ink.with_alpha(10));
    app().requests = {BoardColourDialog{app().settings.board_colour}};
    app::execute_requests(app(), shell());
    EXPECT_FALSE(app().settings.board_on);
    EXPECT_EQ(app().settings.board_colour, (base::Rgba{0, 128, 0, 255}));
    EXPECT_EQ(app().settings.board_custom, app().settings.ink.with_alpha(255));
    EXPECT_EQ(bubble_text(), "Fundo igual à cor da ferramenta — escolha outro");

    // Cancelled: nothing changes.
    shell().set_colour_answer(std::nullopt);
    app().requests = {BoardColourDialog{app().settings.board_colour}};
    app::execute_requests(app(), shell());
    EXPECT_FALSE(app().settings.board_on);
    EXPECT_EQ(app().settings.board_custom, app().settings.ink.with_alpha(255));
}

// Regression: the toast of a blocking request was timed from before the call, so after a
// colour dialog open for 6 s the refusal showed for one frame, and a slow screenshot's
// "Salvo" was cut short. Each toast lasts its 2.5 s from when it appears.
TEST(BlockingRequests, ToastsRaisedAfterTheCallLastTheirFullTime) {
    // call_ms is how far the shell's clock moves during the blocking call, dialog says which
    // request is the blocking one, and text is the toast expected afterwards.
    struct Case {
        const char* what;
        int64_t call_ms;
        bool dialog;
        std::string text;
    };
    const Case cases[] = {
        {"colour dialog open for 6 s", 6000, true, "Fundo igual à cor da ferramenta — escolha outro"},
        {"screenshot taking 0.8 s", 800, false, "Salvo em Imagens\\Lousaviva e copiado"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program p;
        // Every blocking shell call now advances the shell clock by call_ms, so a toast timed from
        // before the call would expire early.
        p.shell().set_blocking_call_time(base::Duration::from_ms(c.call_ms));
        const base::Instant before = p.shell().now();
        if (c.dialog) {
            p.shell().set_colour_answer(p.app().settings.ink);
            p.app().requests = {BoardColourDialog{p.app().settings.board_colour}};
            p.sim.pointer(SurfaceId::Toolbar, PointerPhase::Move, 22, 5);  // any event runs the frame step
        } else {
            p.sim.hotkey(6);
        }
        // The clock must have moved by exactly the call time, so the deadline below is measured
        // from after the call.
        ASSERT_EQ(p.shell().now(), before + base::Duration::from_ms(c.call_ms));
        ASSERT_TRUE(p.app().toast);
        EXPECT_EQ(p.app().toast->text, c.text);
        const base::Duration lifetime = app::toast_lifetime(c.text);
        EXPECT_EQ(p.app().toast->deadline, p.shell().now() + lifetime);
        // The lifetime is in nanoseconds; dividing by a million gives milliseconds. The toast is
        // checked 100 ms before its deadline and again 100 ms after it.
        p.sim.advance_ms(lifetime.ns / 1'000'000 - 100);
        EXPECT_EQ(p.bubble_text(), c.text) << "still shown just before its time is up";
        p.sim.advance_ms(200);
        EXPECT_EQ(p.bubble_text(), "") << "gone once its time is up";
    }
}

// These request kinds have no carrier in the shell: they are dropped, and the call still reports
// work because the queue was not empty. An empty queue returns false.
TEST_F(Core, KindsWithoutACarrierAreSkipped) {
    app().requests = {SaveTemplate{7}, DeleteTemplate{7}};
    EXPECT_TRUE(app::execute_requests(app(), shell()));
    EXPECT_TRUE(app().requests.empty());
    EXPECT_FALSE(app::execute_requests(app(), shell())) << "an empty queue carries out nothing";
}

// Two sends give two wakes, but one wake drains the whole channel. Answer 1 does not match the
// pending id 2 yet still goes to the bot rather than to the outcomes list; answer 2 matches and
// clears the pending request.
TEST_F(Core, TwoAiResultsWaitingAreBothTakenByTheBotOnOneWake) {
    // The bot waits for request 2; request 1 is an old one it no longer expects.
    app().bot.pending_ai.emplace().request_id = 2;
    app().channels.ai->send(app::AiAnswer{1, model::AiVerdict{true, 80, "aprovado"}});
    app().channels.ai->send(app::AiAnswer{2, std::unexpected(std::string("recusado"))});
    auto wakes = shell().take_wakes();
    ASSERT_EQ(wakes.size(), 2u);
    platform::Event e;
    e.kind = EventKind::WorkerWake;
    e.surface = SurfaceId::Toolbar;
    e.channel = platform::WorkerChannel::Ai;
    sim.send(e);
    EXPECT_TRUE(app().ai.outcomes.empty()) << "both answers were handed to the bot";
    EXPECT_FALSE(app().bot.pending_ai) << "the answer to the pending request was applied";
    // The second wake finds the channel empty: nothing more is applied, nothing fails.
    EXPECT_TRUE(sim.send(e).handled);
    EXPECT_TRUE(app().ai.outcomes.empty());
}

// A wake on the AI channel leaves the queued account message alone; only a wake on the account
// channel drains it, clears the busy flag and puts the error after the fixed prefix.
TEST_F(Core, AccountAndAiChannelsAreIndependent) {
    app().account.account_busy = true;
    app().channels.account->send(app::SignInStarted{std::unexpected(std::string("falhou"))});
    platform::Event e;
    e.kind = EventKind::WorkerWake;
    e.surface = SurfaceId::Toolbar;
    e.channel = platform::WorkerChannel::Ai;
    sim.send(e);
    EXPECT_TRUE(app().account.account_busy);
    e.channel = platform::WorkerChannel::Account;
    sim.send(e);
    EXPECT_FALSE(app().account.account_busy);
    EXPECT_EQ(app().account.account_line, "Não deu para entrar: falhou");
}

// Waits for detached workers: they wake the shell once their result is queued.
int wait_and_deliver(platform::Simulator& sim) {
    // Polls up to 500 times with 2 ms sleeps, about a second in all, and returns the number of
    // wakes from the first poll that delivers any, or 0 on timeout.
    for (int i = 0; i < 500; ++i) {
        if (int n = sim.deliver_wakes()) return n;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 0;
}

// With no AI configuration the worker still answers, with an error, and that answer clears the
// bot's pending request 42.
TEST_F(Core, AskingTheAiWithoutAConfigurationAnswersThroughTheChannel) {
    app().bot.pending_ai.emplace().request_id = 42;
    app().requests = {AskAi{"compra?", 42}};
    sim.pointer(SurfaceId::Toolbar, PointerPhase::Move, 22, 5);  // a step carries out the queue
    ASSERT_EQ(wait_and_deliver(sim), 1);
    EXPECT_FALSE(app().bot.pending_ai) << "the error answer reached the bot's pending request";
}

// With no device token no HTTP request is made, yet the worker still sends a signed-out notice
// that ends the busy state.
TEST_F(Core, SigningOutWithoutASessionSendsASignedOutNotice) {
    app().account.account_busy = true;
    app().requests = {AccountSignOut{}};
    sim.pointer(SurfaceId::Toolbar, PointerPhase::Move, 22, 5);
    EXPECT_TRUE(shell().fake_http().requests().empty()) << "no session, nothing to end on the service";
    ASSERT_EQ(wait_and_deliver(sim), 1);
    EXPECT_FALSE(app().account.account_busy);
    EXPECT_FALSE(app().account.device_token);
}

// Four producers each send 1000 values, t×1000+i, so 4000 values and one wake per send are
// expected after the joins.
TEST(Channel, ManyProducersLoseNothing) {
    std::atomic<int> wakes{0};
    // The wake counter is atomic because the callback runs on the producer threads.
    auto channel = std::make_shared<app::Channel<int>>([&] { ++wakes; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([channel, t] {
            for (int i = 0; i < 1000; ++i) channel->send(t * 1000 + i);
        });
    for (auto& th : threads) th.join();
    auto all = channel->drain();
    EXPECT_EQ(all.size(), 4000u);
    EXPECT_EQ(wakes.load(), 4000);
    // Within one producer the order is kept.
    int last = -1;
    // Values below 1000 all come from thread 0, which sent them in rising order, so they must
    // still be rising after the drain.
    for (int v : all)
        if (v < 1000) {
            EXPECT_GT(v, last);
            last = v;
        }
    // A drain takes everything, so a second drain finds the channel empty.
    EXPECT_TRUE(channel->drain().empty());
}

}  // namespace
}  // namespace apptest
