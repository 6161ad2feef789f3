// SPDX-License-Identifier: Apache-2.0
// TranslateComponents: the breadth-first walk over the windows and the rules that say which texts of an
// object are translated.
#include "FormTranslation.h"

#include "QtText.h"

#include "gui/app/FileDialogs.h"
#include "localisation/Halvern.h"
#include "localisation/translateunit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTreeWidget>

#include <functional>

namespace ostrelo {

namespace {

// Where the design's text of one property is kept once a walk has met it, so that a later walk (a
// language chosen during the run) translates from the design again, and German brings it back.
struct DesignText {
    std::function<QVariant()> get;
    std::function<void(const QString&)> set;
};

// A header cell keeps its design in a role of its own.
constexpr int designRole = Qt::UserRole + 0x4f53;

DesignText keptOn(QTableWidgetItem* item) {
    return {[item] { return item->data(designRole); },
            [item](const QString& text) { item->setData(designRole, text); }};
}

DesignText keptOn(QTreeWidgetItem* item, int column) {
    return {[item, column] { return item->data(column, designRole); },
            [item, column](const QString& text) { item->setData(column, designRole, text); }};
}

DesignText keptOn(QObject* object, const char* property) {
    const QByteArray name = QByteArrayLiteral("ostreloDesign.") + property;
    return {[object, name] { return object->property(name.constData()); },
            [object, name](const QString& text) { object->setProperty(name.constData(), text); }};
}

// Looks the text up and writes it back only when it changed: writing an empty text to a label that
// shows a picture would take the picture away. A caption is looked up as it reads, without its
// mnemonic marks, so a table's rows stay those of the captions; the translation brings a mnemonic of
// its own, chosen to be unique among the window's captions in its language. A caption that finds no
// translation keeps the design's mnemonic. German is the design: nothing is looked up.
template <class Read, class Write> void translateProperty(const DesignText& kept, Read read, Write write) {
    const QVariant stored = kept.get();
    const QString design = stored.isValid() ? stored.toString() : read();
    if (!stored.isValid())
        kept.set(design);
    QString shown = design;
    if (language != 0) {
        const QString key = withoutMnemonics(design);
        const QString translated = translateText(key);
        if (translated != key)
            shown = translated;
    }
    if (shown != read())
        write(shown);
}

template <class Read, class Write>
void translateProperty(QObject* object, const char* property, Read read, Write write) {
    translateProperty(keptOn(object, property), read, write);
}

bool isForm(const QObject* object) {
    return qobject_cast<const QMainWindow*>(object) != nullptr ||
           qobject_cast<const QDialog*>(object) != nullptr;
}

void translateCaption(QWidget* form) {
    translateProperty(
        form,
        "windowTitle",
        [form] { return form->windowTitle(); },
        [form](const QString& t) { form->setWindowTitle(t); });
}

// An action without a hint of its own shows its text as tooltip, without "&" and "..."; that text is
// not a hint and is not looked up.
QString defaultToolTip(QString text) {
    text.remove(QStringLiteral("..."));
    text.remove(u'&');
    return text.trimmed();
}

// The line edit inside a spin box holds its number, and the one inside a grid is its cell editor:
// neither is a text of the design.
bool isPartOfCompositeControl(const QObject* object) {
    for (const QObject* owner = object->parent(); owner != nullptr; owner = owner->parent())
        if (qobject_cast<const QAbstractSpinBox*>(owner) != nullptr ||
            qobject_cast<const QAbstractItemView*>(owner) != nullptr)
            return true;
    return false;
}

void translateLines(QPlainTextEdit* memo) {
    const DesignText kept = keptOn(memo, "plainText");
    if (!kept.get().isValid())
        kept.set(memo->toPlainText());
    QStringList lines = kept.get().toString().split(u'\n');
    if (language != 0)
        for (QString& line : lines)
            line = translateText(line);
    const QString shown = lines.join(u'\n');
    if (shown != memo->toPlainText())
        memo->setPlainText(shown);
}

// The first rule that matches the object's class applies; a class counts with all classes derived from it.
void translateObject(QObject* object) {
    if (object->property(keepTextsProperty).toBool())
        return;
    auto* widget = qobject_cast<QWidget*>(object);
    if (auto* label = qobject_cast<QLabel*>(object)) {
        translateProperty(
            label,
            "text",
            [label] { return label->text(); },
            [label](const QString& t) { label->setText(t); });
    } else if (auto* check = qobject_cast<QCheckBox*>(object)) {
        translateProperty(
            check,
            "toolTip",
            [check] { return check->toolTip(); },
            [check](const QString& t) { check->setToolTip(t); });
        translateProperty(
            check,
            "text",
            [check] { return check->text(); },
            [check](const QString& t) { check->setText(t); });
    } else if (isForm(object)) {
        translateCaption(widget);
    } else if (qobject_cast<QAbstractButton*>(object) != nullptr ||
               qobject_cast<QGroupBox*>(object) != nullptr) {
        if (auto* button = qobject_cast<QAbstractButton*>(object))
            translateProperty(
                button,
                "text",
                [button] { return button->text(); },
                [button](const QString& t) { button->setText(t); });
        else if (auto* group = qobject_cast<QGroupBox*>(object))
            translateProperty(
                group,
                "title",
                [group] { return group->title(); },
                [group](const QString& t) { group->setTitle(t); });
        translateProperty(
            widget,
            "toolTip",
            [widget] { return widget->toolTip(); },
            [widget](const QString& t) { widget->setToolTip(t); });
    } else if (auto* menu = qobject_cast<QMenu*>(object)) {
        translateProperty(
            menu, "title", [menu] { return menu->title(); }, [menu](const QString& t) { menu->setTitle(t); });
        translateProperty(
            menu,
            "toolTip",
            [menu] { return menu->toolTip(); },
            [menu](const QString& t) { menu->setToolTip(t); });
    } else if (auto* action = qobject_cast<QAction*>(object)) {
        // A menu's own action carries the menu's title, which the menu itself has translated.
        if (action->menu() != nullptr)
            return;
        const bool ownToolTip = action->toolTip() != defaultToolTip(action->text());
        translateProperty(
            action,
            "text",
            [action] { return action->text(); },
            [action](const QString& t) { action->setText(t); });
        if (ownToolTip)
            translateProperty(
                action,
                "toolTip",
                [action] { return action->toolTip(); },
                [action](const QString& t) { action->setToolTip(t); });
    } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(object)) {
        // The number is never looked up.
        translateProperty(
            spin,
            "toolTip",
            [spin] { return spin->toolTip(); },
            [spin](const QString& t) { spin->setToolTip(t); });
    } else if (auto* grid = qobject_cast<QTableWidget*>(object)) {
        for (int column = 0; column < grid->columnCount(); ++column)
            if (QTableWidgetItem* header = grid->horizontalHeaderItem(column))
                translateProperty(
                    keptOn(header),
                    [header] { return header->text(); },
                    [header](const QString& t) { header->setText(t); });
    } else if (auto* list = qobject_cast<QTreeWidget*>(object)) {
        QTreeWidgetItem* header = list->headerItem();
        for (int column = 0; column < list->columnCount(); ++column)
            translateProperty(
                keptOn(header, column),
                [header, column] { return header->text(column); },
                [header, column](const QString& t) { header->setText(column, t); });
    } else if (auto* dialog = qobject_cast<FileDialogSettings*>(object)) {
        translateProperty(
            dialog,
            "filter",
            [dialog] { return dialog->filter; },
            [dialog](const QString& t) { dialog->filter = t; });
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(object)) {
        translateLines(memo);
    } else if (auto* edit = qobject_cast<QLineEdit*>(object)) {
        if (!isPartOfCompositeControl(edit))
            translateProperty(
                edit,
                "text",
                [edit] { return edit->text(); },
                [edit](const QString& t) { edit->setText(t); });
    }
}

// The walk. `root` nullptr stands for the application, which owns the forms.
void walk(QObject* root, const QList<QObject*>& forms) {
    QObject** queueEntry = nullptr;
    QObject** foundEntry = nullptr;
    RecordArray<QObject*> queue(&queueEntry);
    RecordArray<QObject*> found(&foundEntry);

    if (queue.Add() == nullptr)
        return;
    *queueEntry = root;
    if (root != nullptr && isForm(root))
        translateCaption(static_cast<QWidget*>(root));

    while (queue.count() > 0) {
        found.Clear();
        QObject* owner = *queue.GetObject(0);
        const QObjectList owned =
            owner == nullptr ? QObjectList(forms.begin(), forms.end()) : owner->children();
        // Last owned first: the found list, and so the queue, hold them in that order.
        for (qsizetype i = owned.size() - 1; i >= 0; --i) {
            if (found.Add() == nullptr)
                return; // the array has told the user; a half-translated window is still usable
            *foundEntry = owned[i];
            translateObject(owned[i]);
        }
        queue.Delete(0);
        for (std::uint32_t i = 0; i < found.count(); ++i) {
            QObject* next = *found.GetObject(i);
            if (queue.Add() == nullptr)
                return;
            *queueEntry = next;
        }
    }
}

} // namespace

void TranslateComponents(const QList<QObject*>& forms) {
    walk(nullptr, forms);
}

void TranslateComponents(QObject* root) {
    walk(root, {});
}

} // namespace ostrelo
