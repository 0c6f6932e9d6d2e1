/*
 * Clicks a button when its key sequence is pressed, unless the user is in the middle of typing. A
 * single event filter on the application notes the field in which a key last entered text and
 * forgets it when the field takes the value or loses the focus. Every shortcut asks that shared
 * watcher before it clicks.
 */
#include "ButtonShortcut.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace {

enum class TextField { None, OneLine, MultiLine };

// Read-only fields and combo boxes without an editable line count as None, since keys change no
// text there. The one-line and multi-line kinds differ because Return ends the input in the first
// and adds a line in the second.
TextField textFieldKind(QObject* object) {
    if (auto* line = qobject_cast<QLineEdit*>(object)) {
        return line->isReadOnly() ? TextField::None : TextField::OneLine;
    }
    if (auto* spinBox = qobject_cast<QAbstractSpinBox*>(object)) {
        return spinBox->isReadOnly() ? TextField::None : TextField::OneLine;
    }
    if (auto* comboBox = qobject_cast<QComboBox*>(object)) {
        return comboBox->isEditable() ? TextField::OneLine : TextField::None;
    }
    if (auto* text = qobject_cast<QTextEdit*>(object)) {
        return text->isReadOnly() ? TextField::None : TextField::MultiLine;
    }
    if (auto* plainText = qobject_cast<QPlainTextEdit*>(object)) {
        return plainText->isReadOnly() ? TextField::None : TextField::MultiLine;
    }
    return TextField::None;
}

// Backspace and Delete are tested by key code because they edit text without producing a printable
// character. Arrow and function keys have no text, so moving the cursor or pressing F5 does not
// count as typing.
bool entersText(const QKeyEvent* key) {
    if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) {
        return true;
    }
    const QString text = key->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

bool takesTheValue(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// Watches the keys that reach the field with the keyboard focus, for the whole application: only
// one field has the focus at a time, so one field at most is being typed into.
class TypingWatcher : public QObject {
public:
    // Created on the first call and then owned by the application object, which therefore has to
    // exist by that time.
    static TypingWatcher& instance() {
        static TypingWatcher* watcher = [] {
            auto* created = new TypingWatcher;
            created->setParent(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(created);
            return created;
        }();
        return *watcher;
    }

    // The null test matters: without it, no noted field and no focused widget would compare equal
    // and count as typing.
    bool typing() const { return field && field == QApplication::focusWidget(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut && watched == field) {
            field = nullptr;
        } else if (event->type() == QEvent::KeyPress && watched == QApplication::focusWidget()) {
            // Qt offers an unhandled key to the parent widgets too, and the filter sees each
            // delivery. Only the one to the focused widget is noted.
            noteKey(watched, static_cast<QKeyEvent*>(event));
        }
        // The watcher only observes; returning true would swallow the event for the whole
        // application.
        return false;
    }

private:
    void noteKey(QObject* target, const QKeyEvent* key) {
        const TextField kind = textFieldKind(target);
        if (kind == TextField::OneLine && takesTheValue(key)) {
            field = nullptr;
        } else if (kind != TextField::None && entersText(key)) {
            field = qobject_cast<QWidget*>(target);
        }
    }

    // Becomes null by itself if the field is deleted while being typed into.
    QPointer<QWidget> field;
};

} // namespace

ButtonShortcut::ButtonShortcut(const QKeySequence& keys, QAbstractButton* target, QWidget* window)
    : QShortcut(keys, window), button(target) {
    // Called for its side effect: the watcher has to be installed before the first key is typed,
    // not at the first shortcut, or earlier typing would go unseen.
    TypingWatcher::instance();
    QString caption = button->toolTip();
    if (caption.isEmpty()) {
        caption = button->text();
        // The ampersand marks a mnemonic in a caption: "&Start" with F5 gives the tooltip "Start
        // (F5)". An existing tooltip is kept and only gets the keys added.
        caption.remove(QLatin1Char('&'));
    }
    button->setToolTip(tr("%1 (%2)").arg(caption, keys.toString(QKeySequence::NativeText)));
    connect(this, &QShortcut::activated, this, &ButtonShortcut::pressButton);
}

bool ButtonShortcut::typingInProgress() {
    return TypingWatcher::instance().typing();
}

// click() emits pressed(), which the buttons act on, and toggles a check box.
void ButtonShortcut::pressButton() {
    if (!typingInProgress()) {
        // On a disabled button click() does nothing, so the shortcut follows the button's enabled
        // state.
        button->click();
    }
}
