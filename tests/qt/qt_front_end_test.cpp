// The Qt front end with windows of the tests' own: where windows and controls stand, what
// reaches the program when the user acts, and what is drawn when.
#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "alerts.h"
#include "frontends/qt/user_actions.h"
#include "frontends/qt/window_mirror.h"
#include "frontends/window_process_front_end.h"
#include "background_task.h"
#include "qt_test_support.h"
#include "ui/event_loop.h"
#include "ui/window.h"

namespace {

using namespace qt_test;

// Options for building a Sample window. closeButton decides whether its frame offers a close box,
// which the close test turns off.
struct Settings {
  bool closeButton = true;
};

// Every kind of control that shows something, each at a rectangle of its own.
class Sample : public fw::Window {
 public:
  explicit Sample(Settings settings = {}) : Window("Sample"), settings_(settings) {}

  // The names of the button actions in the order they ran. Tests compare it to see which presses
  // reached the model, and when.
  std::vector<std::string> ran;
  fw::Ref<fw::StaticText> label;
  fw::Ref<fw::PushButton> ok;
  fw::Ref<fw::PushButton> cancel;
  fw::Ref<fw::EditField> field;
  fw::Ref<fw::ProgressBar> bar;
  fw::Ref<fw::Canvas> canvas;
  fw::Ref<fw::Timer> timer;
  // Counted by the timer's action. The message-box timer test waits for five.
  int ticks = 0;

 protected:
  // Gives a 320 x 200 content area at (40, 90). The first test expects exactly this size and
  // global position below the menu bar.
  void Layout() override {
    SetSize(320, 200);
    SetLeft(40);
    SetTop(90);
    SetTitle("Sample window");
    HasBackColor = true;
    CloseButton = settings_.closeButton;
  }
  // Tab indexes differ from the order the controls are added (Cancel 0, Field 1, OK 2, Label 3,
  // Bar 4, Canvas 5), so the tab test sees tab order, not creation order. OK is the default
  // button, taking Enter, and Cancel the cancel button, taking Escape. The field is locked left,
  // right and bottom, so widening the window from 320 to 400 stretches it from 300 to 380.
  void CreateControls() override {
    label = Add<fw::StaticText>("Label", 10, 10, 150, 40, 3);
    label->Multiline = true;
    label->SetText("Line one\nLine two");
    ok = Add<fw::PushButton>("OK", 230, 10, 80, 20, 2);
    ok->SetCaption("OK");
    ok->Default = true;
    ok->Action = [this] { ran.push_back("ok"); };
    cancel = Add<fw::PushButton>("Cancel", 230, 40, 80, 20, 0);
    cancel->SetCaption("Cancel");
    cancel->Cancel = true;
    cancel->Action = [this] { ran.push_back("cancel"); };
    field = Add<fw::EditField>("Field", 10, 168, 300, 22, 1);
    field->LockLeft = field->LockRight = field->LockBottom = true;
    bar = Add<fw::ProgressBar>("Bar", 10, 60, 200, 20, 4);
    canvas = Add<fw::Canvas>("Canvas", 220, 70, 90, 60, 5);
    timer = AddControl<fw::Timer>("Timer");
    timer->SetPeriod(10);
    timer->Action = [this] { ++ticks; };
  }

 private:
  // Adds a control by name and sets its rectangle and tab index in one call, so CreateControls
  // reads as a table of rectangles.
  template <class T>
  fw::Ref<T> Add(std::string name, int left, int top, int width, int height, int tabIndex) {
    fw::Ref<T> control = AddControl<T>(std::move(name));
    control->Left = left, control->Top = top, control->Width = width, control->Height = height;
    control->TabIndex = tabIndex;
    return control;
  }

  Settings settings_;
};

class QtWindows : public ::testing::Test {
 protected:
  // Builds the window and pushes it to Qt with one Update, so the tests read widgets that match
  // the model.
  fw::Ref<Sample> Open(Settings settings = {}) {
    fw::Ref<Sample> window = fw::MakeRef<Sample>(settings);
    window->Build();
    frontEnd->Update();
    return window;
  }
  // Dereferences WidgetOf without a check. Only call it for controls that show something; a timer
  // has no widget.
  QWidget& Widget(const fw::Control& control) { return *frontEnd->WidgetOf(control); }

  FrontEnd frontEnd;
};

TEST_F(QtWindows, TheContentIsTheModelsSizeAtItsPlaceBelowTheMenuBarWithItsTitleAndBackColour) {
  const fw::Ref<fw::MenuBar> menus = fw::MakeRef<fw::MenuBar>();
  const fw::Ref<fw::MenuItem> file = fw::MakeRef<fw::MenuItem>();
  file->Text = "File";
  menus->Append(file);
  // The menu bar is installed before the window opens, so the frame is built with it above the
  // content.
  frontEnd->MenuBarInstalled(*menus);
  const fw::Ref<Sample> window = Open();

  QWidget& frame = *frontEnd->FrameOf(*window);
  QWidget& content = *frontEnd->ContentOf(*window);
  ASSERT_TRUE(frame.isVisible());
  EXPECT_EQ(content.size(), QSize(320, 200));
  EXPECT_EQ(content.mapToGlobal(QPoint(0, 0)), QPoint(40, 90));
  EXPECT_EQ(frame.windowTitle(), "Sample window");
  const auto* menuBar = frame.findChild<QMenuBar*>();
  ASSERT_NE(menuBar, nullptr);
  EXPECT_GT(menuBar->height(), 0);
  EXPECT_EQ(menuBar->geometry().bottom() + 1, content.y()) << "the menu bar stands right above the content";
  const QImage shot = Grab(content);
  // Pixel (5, 150) lies left of every control (they start at x = 10), so it shows the window's
  // back colour.
  EXPECT_EQ(shot.pixel(5, 150), qRgb(255, 255, 255)) << "white where no control is";
}

TEST_F(QtWindows, ControlsStandAtTheirRectanglesWithTheModelsTextsInTabOrder) {
  const fw::Ref<Sample> window = Open();
  // Timers must map to no widget. Every other control must sit at its model rectangle, named in
  // the failure text.
  for (const fw::Ref<fw::Control>& control : window->Controls()) {
    const QWidget* widget = frontEnd->WidgetOf(*control);
    if (dynamic_cast<fw::Timer*>(control.get()) != nullptr) {
      EXPECT_EQ(widget, nullptr) << "timers show nothing";
    } else {
      ASSERT_NE(widget, nullptr) << control->Name();
      EXPECT_EQ(widget->geometry(), RectOf(*control)) << control->Name();
    }
  }
  EXPECT_EQ(static_cast<QLabel&>(Widget(*window->label)).text(), "Line one\nLine two");
  EXPECT_EQ(static_cast<QPushButton&>(Widget(*window->ok)).text(), "OK");
  // Tab indexes: Cancel 0, Field 1, OK 2; the others take no focus.
  const auto nextTabStop = [](QWidget& from) {
    QWidget* next = from.nextInFocusChain();
    while (!(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
    return next;
  };
  EXPECT_EQ(nextTabStop(Widget(*window->cancel)), &Widget(*window->field));
  EXPECT_EQ(nextTabStop(Widget(*window->field)), &Widget(*window->ok));
  // The step from OK wraps back to Cancel, closing the cycle of tab indexes 0, 1, 2.
  EXPECT_EQ(nextTabStop(Widget(*window->ok)), &Widget(*window->cancel));

  const QImage shot = Grab(*frontEnd->ContentOf(*window));
  // The label's two lines fall in rows 10–30 and 30–50. More than 20 ink pixels in each band shows
  // the multiline text was drawn on two lines, not one.
  EXPECT_GT(CountPixels(shot, QRect(10, 10, 150, 20), IsInk), 20) << "the first line";
  EXPECT_GT(CountPixels(shot, QRect(10, 30, 150, 20), IsInk), 20) << "the second line";
  SaveScreenshot(shot, "sample_window");
}

TEST_F(QtWindows, ClicksEnterAndEscapePressButtonsOnlyFromTheEventLoop) {
  const fw::Ref<Sample> window = Open();
  // Clicks only queue the action; it runs from the next event loop pass, which is why each press
  // is followed by RunUntil.
  QTest::mouseClick(&Widget(*window->cancel), Qt::LeftButton);
  EXPECT_TRUE(window->ran.empty()) << "queued, not run from Qt's signal";
  ASSERT_TRUE(RunUntil([&] { return window->ran.size() == 1; }));
  // Return in the field presses the default button (OK), and Escape presses the cancel button.
  QTest::keyClick(&Widget(*window->field), Qt::Key_Return);
  ASSERT_TRUE(RunUntil([&] { return window->ran.size() == 2; }));
  QTest::keyClick(&Widget(*window->field), Qt::Key_Escape);
  ASSERT_TRUE(RunUntil([&] { return window->ran.size() == 3; }));
  EXPECT_EQ(window->ran, (std::vector<std::string>{"cancel", "ok", "cancel"}));

  window->ok->SetEnabled(false);
  frontEnd->Update();
  EXPECT_FALSE(Widget(*window->ok).isEnabled());
  QTest::keyClick(&Widget(*window->field), Qt::Key_Return);
  QTest::mouseClick(&Widget(*window->cancel), Qt::LeftButton);
  ASSERT_TRUE(RunUntil([&] { return window->ran.size() == 4; }));
  // The fourth entry comes from the Cancel click. If the disabled OK had still taken Return,
  // ran[3] would be "ok".
  EXPECT_EQ(window->ran.back(), "cancel") << "a disabled default button takes no Enter";
}

TEST_F(QtWindows, TypingGoesToTheModelAndTheProgramsTextToTheField) {
  const fw::Ref<Sample> window = Open();
  auto& edit = static_cast<QLineEdit&>(Widget(*window->field));
  QTest::keyClicks(&edit, "12ab");
  QTest::keyClick(&edit, Qt::Key_Home);
  // Typing reaches the model only once the loop runs.
  EXPECT_EQ(window->field->Text(), "") << "queued";
  ASSERT_TRUE(RunUntil([&] { return window->field->Text() == "12ab"; }));
  EXPECT_EQ(edit.text(), "12ab");
  // Setting a QLineEdit's text moves its cursor to the end. So a cursor still at 0 after Home
  // shows the field was never rewritten with the model's stale texts.
  EXPECT_EQ(edit.cursorPosition(), 0) << "the model's older texts never replaced what was typed";

  window->field->SetText("from the program");
  frontEnd->Update();
  EXPECT_EQ(edit.text(), "from the program");
}

TEST_F(QtWindows, TheCloseBoxClosesTheWindowThroughTheModelOnlyWhenItHasOne) {
  // Closing the boxless frame must change nothing. The closable one closes through the model, and
  // only after the loop runs.
  const fw::Ref<Sample> boxless = Open({.closeButton = false});
  frontEnd->FrameOf(*boxless)->close();
  const fw::Ref<Sample> closable = Open();
  const QPointer<QWidget> frame = frontEnd->FrameOf(*closable);
  frame->close();
  EXPECT_TRUE(closable->IsOpen()) << "queued";
  ASSERT_TRUE(RunUntil([&] { return !closable->IsOpen(); }));
  EXPECT_TRUE(boxless->IsOpen());
  EXPECT_EQ(frontEnd->FrameOf(*closable), nullptr);
  frontEnd->Update();
  // QPointer turns null when the frame is deleted. That happens after the Update, not during the
  // close.
  EXPECT_TRUE(frame.isNull()) << "its widgets are deleted once Qt runs";
}

TEST_F(QtWindows, RefreshNowReachesTheScreenInsideAHandlerWhileOtherChangesWaitForTheLoop) {
  const fw::Ref<Sample> window = Open();
  QWidget& frame = *frontEnd->FrameOf(*window);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  frontEnd->Update();
  // The label's rectangle is shifted by the content's position inside the frame, because the
  // screen is read from the frame's origin.
  const QRect label = RectOf(*window->label).translated(frontEnd->ContentOf(*window)->pos());
  const auto inkOnScreen = [&] { return CountPixels(ScreenOf(frame), label, IsInk); };
  ASSERT_GT(inkOnScreen(), 20);

  // All of this as one handler would do it, without the event loop running in between.
  window->label->SetText("");
  // SetText alone only marks the label, so the screen still shows the old lines until the loop
  // draws.
  EXPECT_GT(inkOnScreen(), 20) << "drawn when the loop runs";
  window->label->Refresh(true);
  EXPECT_EQ(inkOnScreen(), 0) << "drawn at once";
  window->label->SetText("Back");
  frontEnd->Update();
  EXPECT_GT(inkOnScreen(), 10);
}

TEST_F(QtWindows, TheBarIsEmptyAtZeroFullAboveItsMaximumAndEmptyWithoutAMaximum) {
  const fw::Ref<Sample> window = Open();
  // Sets the maximum and value, redraws, and counts the bar's filled columns in a grab of the
  // content.
  const auto fill = [&](int32_t maximum, int32_t value) {
    window->bar->Maximum = maximum;
    window->bar->SetValue(value);
    window->bar->Refresh(false);
    frontEnd->Update();
    return FilledColumns(Grab(*frontEnd->ContentOf(*window)), RectOf(*window->bar));
  };
  EXPECT_EQ(fill(500, 0), 0);
  // A value of 100000 against a maximum of 500 fills the bar completely; it is clamped, with no
  // error.
  EXPECT_EQ(fill(500, 100000), FullFillWidth(*frontEnd->WidgetOf(*window->bar))) << "never an error";
  // A QProgressBar with a maximum of 0 would show a busy animation, so the front end has to draw
  // it empty itself.
  EXPECT_EQ(fill(0, 7), 0) << "no maximum: empty, not Qt's busy bar";
}

TEST_F(QtWindows, ACanvasDrawsItsPictureAtItsOwnSizeFromTheTopLeftClippedAndNothingWithout) {
  const fw::Ref<Sample> window = Open();
  // The canvas is 90 x 60 at (220, 70). Before any picture it must be all white.
  const QRect canvas = RectOf(*window->canvas);
  const auto blank = [](QRgb pixel) { return pixel == qRgb(255, 255, 255); };
  EXPECT_EQ(CountPixels(Grab(*frontEnd->ContentOf(*window)), canvas, blank), canvas.width() * canvas.height());

  // Wider than the canvas, less high.
  const fw::Ref<fw::Picture> picture = fw::Picture::Create(120, 30);
  // Four bytes per pixel. Byte 0 is set to 200 and byte 3 to 255; the other bytes keep what Create
  // put there.
  for (size_t y = 0; y < 30; ++y) {
    const std::span<uint8_t> row = picture->Row(y);
    for (size_t x = 0; x < 120; ++x) {
      row[x * 4] = 200;
      row[x * 4 + 3] = 255;  // opaque red
    }
  }
  window->canvas->SetBackdrop(picture);
  frontEnd->Update();
  const QImage shot = Grab(*frontEnd->ContentOf(*window));
  const auto red = [](QRgb pixel) { return pixel == qRgb(200, 0, 0); };
  // The 120 x 30 picture covers the canvas's full width for its first 30 rows, leaves the 30 rows
  // below white, and puts nothing right of the canvas.
  EXPECT_EQ(CountPixels(shot, QRect(canvas.left(), canvas.top(), canvas.width(), 30), red), canvas.width() * 30);
  EXPECT_EQ(CountPixels(shot, QRect(canvas.left(), canvas.top() + 30, canvas.width(), 30), blank), canvas.width() * 30);
  EXPECT_EQ(CountPixels(shot, QRect(canvas.right() + 1, canvas.top(), 10, 30), red), 0) << "clipped to the canvas";
}

TEST_F(QtWindows, QtIsPolledOftenWhileSomethingHappensAndSeldomOnceAllIsQuiet) {
  const fw::Ref<Sample> window = Open();
  // Counts how many calls in a row return the busy interval. The cap of 1000 ends the loop if the
  // front end never turns idle.
  const auto pollsUntilIdle = [&] {
    int busy = 0;
    while (frontEnd->MaxWaitSeconds() == fw::QtFrontEnd::kBusyPollSeconds && busy <= 1000) ++busy;
    return busy;
  };
  // After each burst of activity, exactly kQuietPollsBeforeIdle busy polls pass before the longer
  // idle wait.
  EXPECT_EQ(pollsUntilIdle(), fw::QtFrontEnd::kQuietPollsBeforeIdle);
  EXPECT_EQ(frontEnd->MaxWaitSeconds(), fw::QtFrontEnd::kIdlePollSeconds) << "stays idle";

  QTest::keyClick(frontEnd->WidgetOf(*window->field), Qt::Key_A);
  EXPECT_EQ(pollsUntilIdle(), fw::QtFrontEnd::kQuietPollsBeforeIdle) << "the user typed";
  window->label->SetText("changed by the program");
  frontEnd->Update();
  EXPECT_EQ(pollsUntilIdle(), fw::QtFrontEnd::kQuietPollsBeforeIdle) << "the program changed a control";
}

// The windows drawn by a process of their own: the updater's side of the socket and the
// window process's mirror, both in the test, which hands the bytes over between them.
class WindowProcess : public QtWindows {
 protected:
  // One socket end goes to the updater's front end. The other, peer, is shared by the mirror and
  // by tests that write raw bytes as the window process. SOCK_CLOEXEC keeps the ends out of child
  // processes.
  WindowProcess() {
    int ends[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    peer = ends[1];
    updater.emplace(fw::WindowProcess{ends[0], -1});
  }
  // The mirror and updater are destroyed before peer is closed. Tests that close peer themselves
  // set it to -1 so it is not closed twice.
  ~WindowProcess() override {
    mirror.reset();
    updater.reset();
    if (peer >= 0) close(peer);
  }

  // The window process's part: its mirror takes what the updater sent and Qt draws it.
  void Relay() {
    // Sends the model's pending changes to the socket. The mirror then runs with the Qt front end
    // and itself as the user-action sink, reads every frame waiting on peer without blocking (poll
    // timeout 0), and has Qt draw. The earlier globals are restored in reverse order.
    updater->Update();
    fw::FrontEnd* updaterSide = fw::SetFrontEnd(&*frontEnd);
    fw::UserActions* modelActions = fw::SetUserActions(&*mirror);
    for (pollfd readable{peer, POLLIN, 0}; poll(&readable, 1, 0) > 0; readable.revents = 0) mirror->ReadSocket();
    frontEnd->Update();
    fw::SetUserActions(modelActions);
    fw::SetFrontEnd(updaterSide);
  }
  void SendToUpdater(const fw::window_protocol::Message& message) {
    // Writes one encoded frame on peer, as the window process would send it, and fails the test on
    // a short write.
    const std::vector<uint8_t> frame = fw::window_protocol::EncodeFrame(message);
    ASSERT_EQ(write(peer, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
  }

  int peer = -1;
  std::optional<fw::WindowProcessFrontEnd> updater;
  std::optional<fw::WindowMirror> mirror;
};

TEST_F(WindowProcess, TheMirrorShowsWhatTheWindowShowsAndTheUsersActionsReachTheModel) {
  // The mirror answers the updater's side with Ready before the model window is built. The first
  // Relay then opens the mirrored window beside the model's, giving two open windows with the
  // mirror last.
  mirror.emplace(*frontEnd, peer);
  mirror->SendReady();
  const fw::Ref<Sample> window = fw::MakeRef<Sample>();
  window->Build();
  window->bar->SetValue(40);
  window->field->SetText("from the program");
  const fw::Ref<fw::Picture> picture = fw::Picture::Create(30, 20);
  for (size_t y = 0; y < 20; ++y) std::ranges::fill(picture->Row(y), uint8_t{0x80});
  window->canvas->SetBackdrop(picture);
  Relay();
  ASSERT_EQ(fw::OpenWindows().size(), 2u);
  fw::Window& mirrored = *fw::OpenWindows().back();
  // The model's window drawn here directly, as the updater drew it before, beside its mirror.
  frontEnd->WindowOpened(*window);
  frontEnd->Update();
  const QImage direct = Grab(*frontEnd->ContentOf(*window));
  const QImage shown = Grab(*frontEnd->ContentOf(mirrored));
  SaveScreenshot(shown, "sample_window_mirrored");
  EXPECT_EQ(frontEnd->FrameOf(mirrored)->windowTitle(), "Sample window");
  EXPECT_EQ(frontEnd->ContentOf(mirrored)->mapToGlobal(QPoint(0, 0)), QPoint(40, 90));
  // The model window is also drawn directly by the same front end, so its grab must equal the
  // mirror's pixel for pixel.
  EXPECT_TRUE(shown == direct) << "the mirror shows every pixel as the window itself";

  const auto mirrorOf = [&](const fw::Control& control) { return frontEnd->WidgetOf(*mirrored.FindControl(control.Name())); };
  const auto runUntil = [&](const std::function<bool()>& done) {
    return RunUntil([&] {
      Relay();
      return done();
    });
  };
  // While the test clicks and types, input from Qt goes to the mirror, which forwards it over the
  // socket. The model sees it only through later Relay passes.
  fw::UserActions* modelActions = fw::SetUserActions(&*mirror);
  QTest::mouseClick(mirrorOf(*window->cancel), Qt::LeftButton);
  QTest::keyClick(mirrorOf(*window->field), Qt::Key_Return);
  auto& edit = static_cast<QLineEdit&>(*mirrorOf(*window->field));
  edit.clear();
  QTest::keyClicks(&edit, "12ab");
  fw::SetUserActions(modelActions);
  ASSERT_TRUE(runUntil([&] { return window->field->Text() == "12ab" && window->ran.size() == 2; }));
  EXPECT_EQ(window->ran, (std::vector<std::string>{"cancel", "ok"}));
  EXPECT_EQ(edit.text(), "12ab") << "the program's older texts never replaced what was typed";

  window->ok->SetEnabled(false);
  window->label->SetText("changed by the program");
  ASSERT_TRUE(runUntil([&] { return !mirrorOf(*window->ok)->isEnabled(); }));
  EXPECT_EQ(static_cast<QLabel*>(mirrorOf(*window->label))->text(), "changed by the program");

  // Resized by the user: the model moves the controls by their locks, the mirror follows.
  QWidget& frame = *frontEnd->FrameOf(mirrored);
  frame.windowHandle()->resize(400, frame.height() + 40);
  // Widening the mirror's frame to 400 makes the model lock the field to 380 wide, and the mirror
  // redraws it at the model's rectangle.
  ASSERT_TRUE(runUntil([&] { return window->Width() == 400 && mirrorOf(*window->field)->width() == 380; }));
  EXPECT_EQ(mirrorOf(*window->field)->geometry(), RectOf(*window->field));

  window->Close();
  ASSERT_TRUE(runUntil([&] { return fw::OpenWindows().empty(); })) << "the mirror closes with the window";
}

TEST_F(WindowProcess, OnceItIsGoneBoxesAreTakenAsReadAndTheWindowThatWaitsIsCancelled) {
  // The updater's side is first made ready by a Ready frame written straight on peer, with no
  // mirror at all.
  SendToUpdater(fw::window_protocol::Ready{});
  std::string failure;
  ASSERT_TRUE(updater->WaitUntilReady(failure)) << failure;
  const fw::Ref<Sample> window = fw::MakeRef<Sample>();
  window->Build();
  fw::MessageBox box("Read me");
  updater->ShowMessage(box);
  // What cannot be read as a message is refused, and the window process still counts.
  SendToUpdater(fw::window_protocol::Dismissed{12345});
  const std::vector<uint8_t> unknownKind{1, 0, 0, 0, 200};
  ASSERT_EQ(write(peer, unknownKind.data(), unknownKind.size()), 5);
  fw::RunEventLoopPass();
  EXPECT_FALSE(updater->Gone());
  EXPECT_FALSE(box.Dismissed());

  // Closing peer ends the process from the updater's side. Its box counts as read, the waiting
  // window runs its Cancel action exactly once, and boxes shown later are dismissed at once.
  close(std::exchange(peer, -1));
  ASSERT_TRUE(RunUntil([&] { return !window->ran.empty(); }));
  EXPECT_TRUE(updater->Gone());
  EXPECT_TRUE(box.Dismissed());
  EXPECT_EQ(window->ran, std::vector<std::string>{"cancel"}) << "cancelled once, as its Cancel button cancels it";
  fw::MessageBox later("After");
  updater->ShowMessage(later);
  EXPECT_TRUE(later.Dismissed());
}

TEST_F(WindowProcess, OneThatSendsMoreThanAnyMessageCanHoldIsGone) {
  SendToUpdater(fw::window_protocol::Ready{});
  std::string failure;
  ASSERT_TRUE(updater->WaitUntilReady(failure)) << failure;
  const uint32_t tooLong = fw::window_protocol::kMaxFrameBytes + 1;
  // A frame length one above kMaxFrameBytes, with no body, is enough for the updater to give the
  // process up.
  ASSERT_EQ(write(peer, &tooLong, sizeof tooLong), 4);
  ASSERT_TRUE(RunUntil([&] { return updater->Gone(); }));
}

// The program's message boxes, its menus and its long handlers, with the application running.
TEST(QtApplication, AMessageBoxShowsItsTextVerbatimAndEnterDismissesIt) {
  FrontEnd frontEnd;
  std::vector<std::string> ran;
  QString shown;
  // The first lambda is the program. The second plays the user: it returns until a visible modal
  // box appears, reads its text once, and presses Enter.
  const int exitCode = RunApplication(
      [&] {
        fw::MsgBox("First line\r\n\r\nThird <b>line</b>");
        ran.push_back("returned");
        fw::Quit(3);
      },
      [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible() || !shown.isEmpty()) return;
        shown = box->text();
        SaveScreenshot(Grab(*box), "message_box");
        QTest::keyClick(box, Qt::Key_Return);
      });
  EXPECT_EQ(exitCode, 3);
  // The CR LF pairs arrive as LF, and the tags stay part of the text.
  EXPECT_EQ(shown, "First line\n\nThird <b>line</b>");
  EXPECT_EQ(ran, std::vector<std::string>{"returned"});
}

TEST(QtApplication, TimersGoOnWhileAMessageBoxIsUp) {
  FrontEnd frontEnd;
  fw::Ref<Sample> window;
  const int exitCode = RunApplication(
      [&] {
        window = fw::MakeRef<Sample>();
        window->Build();
        window->timer->SetMode(fw::Timer::kMultiple);
        fw::MsgBox("Waiting");
        fw::Quit(0);
      },
      [&] {
        // A box in a modal loop of Qt's own would stop the timer, and the test would time out.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The box is dismissed only after five ticks, so the run ends only if the timer kept
        // firing under the box.
        if (box != nullptr && window->ticks >= 5) QTest::keyClick(box, Qt::Key_Return);
      });
  EXPECT_EQ(exitCode, 0);
}

TEST(QtApplication, QuittingWhileAMessageBoxIsUpClosesIt) {
  FrontEnd frontEnd;
  fw::Ref<Sample> window;
  const int exitCode = RunApplication(
      [&] {
        window = fw::MakeRef<Sample>();
        window->Build();
        // The single timer quits with 4 while MsgBox is still waiting. The program lambda itself
        // never returns to quit.
        window->timer->Action = [] { fw::Quit(4); };
        window->timer->SetMode(fw::Timer::kSingle);
        fw::MsgBox("Left up");
      },
      [] {});
  EXPECT_EQ(exitCode, 4);
  for (const QWidget* widget : QApplication::topLevelWidgets()) EXPECT_FALSE(widget->isVisible());
}

TEST(QtApplication, YieldKeepsTheWindowsResponsiveButDeliversTheirInputOnlyOnceTheHandlerReturned) {
  FrontEnd frontEnd;
  fw::Ref<Sample> window;
  bool clickedOk = false;
  bool clickedInside = false;
  const int exitCode = RunApplication(
      [&] {
        window = fw::MakeRef<Sample>();
        window->Build();
        // The OK handler yields through RuntimeBackgroundTask for up to 3 seconds, until the
        // Cancel click has been made. The user lambda makes that click while the handler still
        // runs.
        window->ok->Action = [&] {
          window->ran.push_back("long handler");
          const auto giveUp = std::chrono::steady_clock::now() + 3s;
          while (!clickedInside && std::chrono::steady_clock::now() < giveUp) fw::RuntimeBackgroundTask();
          window->ran.push_back(clickedInside ? "clicked meanwhile" : "nothing came");
        };
        window->cancel->Action = [&] {
          window->ran.push_back("cancel");
          fw::Quit(0);
        };
      },
      [&] {
        if (!window) return;
        // First the OK click, once its widget shows. Then, while the handler has logged only "long
        // handler", the Cancel click.
        if (!clickedOk && frontEnd->WidgetOf(*window->ok)->isVisible()) {
          QTest::mouseClick(frontEnd->WidgetOf(*window->ok), Qt::LeftButton);
          clickedOk = true;
        } else if (window->ran.size() == 1 && !clickedInside) {
          QTest::mouseClick(frontEnd->WidgetOf(*window->cancel), Qt::LeftButton);
          clickedInside = true;
        }
      });
  EXPECT_EQ(exitCode, 0);
  // "cancel" comes after "clicked meanwhile". The click made during the handler ran only once the
  // handler returned.
  EXPECT_EQ(window->ran, (std::vector<std::string>{"long handler", "clicked meanwhile", "cancel"}));
}


}  // namespace
