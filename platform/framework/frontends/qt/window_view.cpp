/*
 * Keeps a Qt top-level window for a framework Window: a WindowFrame holding a content widget with
 * one widget per control and, when the window shows its menu bar there, a menu bar above it.
 * SyncWindow copies the model's title, size limits, placement and control rectangles to the
 * widgets. The model's sizes are of the content, so the frame is made taller by the menu bar's
 * height and placed higher by it. User resizes, close clicks and Enter or Escape go to
 * CurrentUserActions instead of changing the window directly; the model answers through
 * SyncWindow.
 */
#include "frontends/qt/window_view.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <vector>

#include "frontends/qt/control_views.h"
#include "frontends/qt/menu_bar_view.h"
#include "frontends/qt/qt_conversions.h"
#include "frontends/qt/user_actions.h"

namespace fw {

// The top-level widget: hands the user's actions on the window to its view.
class WindowFrame final : public QWidget {
 public:
  // view_ is cleared by Detach when the view goes, because the frame is only deleted later and may
  // still get events.
  explicit WindowFrame(WindowView& view) : view_(&view) {}
  void Detach() { view_ = nullptr; }

 protected:
  // The frame is laid out on every resize. The reported height is the content's: a 330-pixel frame
  // with its content at y 30 reports 300.
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (view_ == nullptr) return;
    view_->LayOutFrame();
    // Only the user's (or the window manager's) resizes: ours come from the model already.
    if (event->spontaneous()) view_->UserResized(event->size().width(), event->size().height() - ContentTop());
  }
  void closeEvent(QCloseEvent* event) override {
    // The model decides whether and when the window closes.
    event->ignore();
    if (view_ != nullptr) view_->UserClosed();
  }
  // Keys the view does not take go on to QWidget's handling.
  void keyPressEvent(QKeyEvent* event) override {
    if (view_ != nullptr && view_->UserPressedKey(event->key())) return;
    QWidget::keyPressEvent(event);
  }

 private:
  // The content's y equals the menu bar's height after LayOutFrame; 0 without a view or content.
  int ContentTop() const { return view_ && view_->Content() ? view_->Content()->y() : 0; }
  WindowView* view_;
};

namespace {

// CustomizeWindowHint keeps Qt to the title-bar buttons named here; maximize needs a resizable
// window too.
Qt::WindowFlags FlagsFor(const Window& window) {
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (window.CloseButton) flags |= Qt::WindowCloseButtonHint;
  if (window.MinimizeButton) flags |= Qt::WindowMinimizeButtonHint;
  if (window.MaximizeButton && window.Resizeable) flags |= Qt::WindowMaximizeButtonHint;
  return flags;
}

// The first enabled, visible match in control order wins: of two default buttons, the earlier one.
PushButton* ButtonFor(const Window& window, bool isDefault) {
  for (const Ref<Control>& control : window.Controls()) {
    auto* button = dynamic_cast<PushButton*>(control.get());
    if (button == nullptr || !button->Enabled() || !button->Visible()) continue;
    if (isDefault ? button->Default : button->Cancel) return button;
  }
  return nullptr;
}

}  // namespace

// The frame has no parent, and content_ is its child. Tab order is set once every control's widget
// exists.
WindowView::WindowView(Window& window, MenuBar* menuBar) : window_(&window), frame_(new WindowFrame(*this)) {
  frame_->setWindowFlags(FlagsFor(window));
  content_ = new QWidget(frame_);
  if (window.HasBackColor) {
    QPalette palette = content_->palette();
    palette.setColor(QPalette::Window, ToQColor(window.BackColor));
    content_->setPalette(palette);
    content_->setAutoFillBackground(true);
  }
  for (const Ref<Control>& control : window.Controls()) {
    if (QWidget* widget = MakeControlWidget(*control, window, content_)) widgets_[control.get()] = widget;
  }
  SetTabOrder();
  if (menuBar != nullptr) InstallMenuBar(*menuBar);
  SyncWindow();
}

WindowView::~WindowView() {
  if (!frame_) return;
  frame_->Detach();
  frame_->hide();
  frame_->deleteLater();
}

QWidget* WindowView::Frame() const { return frame_; }

QWidget* WindowView::WidgetOf(const Control& control) const {
  const auto found = widgets_.find(&control);
  return found == widgets_.end() ? nullptr : found->second;
}

// Hidden and shown again only if it was already on screen; a hidden frame takes the modality when
// it is next shown.
void WindowView::MakeModal() {
  if (frame_->windowModality() == Qt::ApplicationModal) return;
  // Qt takes a new modality only when a window is shown.
  const bool shown = frame_->isVisible();
  if (shown) frame_->hide();
  frame_->setWindowModality(Qt::ApplicationModal);
  if (shown) frame_->show();
}

void WindowView::ShowIfWaiting() {
  if (!waitingToShow_) return;
  waitingToShow_ = false;
  frame_->show();
}

int WindowView::MenuBarHeight() const {
  // A menu bar that Qt hands to the desktop's global menu takes no room in the window.
  if (menuBar_ == nullptr || menuBar_->isNativeMenuBar()) return 0;
  return menuBar_->sizeHint().height();
}

void WindowView::LayOutFrame() {
  const int menuHeight = MenuBarHeight();
  if (menuBar_ != nullptr) menuBar_->setGeometry(0, 0, frame_->width(), menuHeight);
  content_->setGeometry(0, menuHeight, frame_->width(), frame_->height() - menuHeight);
}

// QWIDGETSIZE_MAX caps the maximum, so a model maximum above Qt's limit is clamped. A window that
// is not resizable is fixed at its content size plus the menu bar.
void WindowView::SyncWindow() {
  const Window& window = *window_;
  const QString title = ToQString(window.Title());
  if (frame_->windowTitle() != title) frame_->setWindowTitle(title);
  const int menuHeight = MenuBarHeight();
  if (window.Resizeable) {
    frame_->setMinimumSize(window.MinWidth, window.MinHeight + menuHeight);
    frame_->setMaximumSize(std::min(window.MaxWidth, QWIDGETSIZE_MAX),
                           std::min(window.MaxHeight + menuHeight, QWIDGETSIZE_MAX));
  } else {
    frame_->setFixedSize(window.Width(), window.Height() + menuHeight);
  }
  // Placed only when the model moved or resized the window: where the window manager or the
  // user put it otherwise stays.
  const QRect wanted(window.Left(), window.Top() - menuHeight, window.Width(), window.Height() + menuHeight);
  if (wanted != placed_) {
    placed_ = wanted;
    frame_->setGeometry(wanted);
  }
  LayOutFrame();
  for (const auto& [control, widget] : widgets_) {
    widget->setGeometry(control->Left, control->Top, control->Width, control->Height);
  }
}

void WindowView::SyncControl(Control& control) {
  if (QWidget* widget = WidgetOf(control)) SyncControlWidget(control, *widget);
}

void WindowView::SyncMenuItem(const MenuItem& item) {
  if (menuBar_ != nullptr) fw::SyncMenuItem(*menuBar_, item);
}

void WindowView::InstallMenuBar(MenuBar& menuBar) {
  // A window whose menu bar is not shown gets no menu widget.
  if (!window_->MenuBarVisible) return;
  delete menuBar_;
  menuBar_ = MakeMenuBar(menuBar, frame_);
  // Resetting placed_ forces the next SyncWindow to place the frame again with the new menu
  // height.
  placed_ = QRect();  // the content keeps its place on the screen; the frame grows upwards
  SyncWindow();
}

// Only widgets that take Tab focus join; stable_sort keeps control order for equal TabIndex
// values.
void WindowView::SetTabOrder() {
  std::vector<std::pair<const Control*, QWidget*>> stops;
  for (const Ref<Control>& control : window_->Controls()) {
    QWidget* widget = WidgetOf(*control);
    if (widget != nullptr && widget->focusPolicy() & Qt::TabFocus) stops.emplace_back(control.get(), widget);
  }
  std::stable_sort(stops.begin(), stops.end(),
                   [](const auto& a, const auto& b) { return a.first->TabIndex < b.first->TabIndex; });
  for (size_t i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1].second, stops[i].second);
}

void WindowView::UserResized(int contentWidth, int contentHeight) {
  // A size equal to the model's is not reported, so a resize the model already made does not come
  // back to it.
  if (contentWidth == window_->Width() && contentHeight == window_->Height()) return;
  CurrentUserActions().Resize(*window_, contentWidth, contentHeight);
}

void WindowView::UserClosed() {
  CurrentUserActions().PressCloseBox(*window_);
}

// Return and keypad Enter press the default button, Escape the cancel button; with no such button
// the key is not taken.
bool WindowView::UserPressedKey(int key) {
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  if (!enter && key != Qt::Key_Escape) return false;
  PushButton* button = ButtonFor(*window_, enter);
  if (button == nullptr) return false;
  CurrentUserActions().Press(*window_, *button);
  return true;
}

}  // namespace fw
