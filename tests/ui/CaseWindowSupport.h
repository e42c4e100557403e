// One language's calculation window with its case, as the case and menu tests use it.
#pragma once

#include <QCoreApplication>
#include <QLineEdit>
#include <QList>
#include <QString>
#include <QTest>

#include <memory>

#include "data/tables/TTable.h"
#include "data/tables/TTableSet.h"
#include "support/StandaloneEditors.h"
#include "ui/TCaseDocument.h"
#include "ui/TRecentCases.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit7.h"
#include "ui/Unit9.h"

namespace ViloTest {

// One language's calculation window, editor (its tables, opened from the files as a new
// run opens them) and details dialog, with the window's case.
struct TCaseWindow {
    explicit TCaseWindow(bool Swedish)
    {
        if (Swedish) {
            Editor = std::make_unique<TSwedishEditor>();
            Window = std::make_unique<TForm3>(UserNumberStyle());
            Dialog = std::make_unique<TForm9>();
        } else {
            Editor = std::make_unique<TEnglishEditor>();
            Window = std::make_unique<TFormEng>(UserNumberStyle());
            Dialog = std::make_unique<TForm7>();
        }
        Window->BindTables(Editor->Tables());
        Case = std::make_unique<TCaseDocument>(*Window, *Dialog, Swedish ? TLanguage::Swedish : TLanguage::English,
                                               Recent);
    }
    TTable* Table(TTableKind kind) const { return Editor->Tables()->Table(kind); }
    QList<QLineEdit*> Inputs() const
    {
        return {Window->findChild<QLineEdit*>(QStringLiteral("Edit1")),
                Window->findChild<QLineEdit*>(QStringLiteral("Edit16")),
                Window->findChild<QLineEdit*>(QStringLiteral("Edit3")),
                Window->findChild<QLineEdit*>(QStringLiteral("Edit2")),
                Window->findChild<QLineEdit*>(QStringLiteral("Edit5")),
                Window->findChild<QLineEdit*>(QStringLiteral("Edit4"))};
    }
    QList<QLineEdit*> Results() const
    {
        return {Window->findChild<QLineEdit*>(QStringLiteral("Edit6")),
                Window->findChild<QLineEdit*>(QStringLiteral("Edit7")),
                Window->findChild<QLineEdit*>(QStringLiteral("Edit8")),
                Window->findChild<QLineEdit*>(QStringLiteral("Edit9")),
                Window->findChild<QLineEdit*>(QStringLiteral("Edit10")),
                Window->findChild<QLineEdit*>(QStringLiteral("Edit11")),
                Window->findChild<QLineEdit*>(QStringLiteral("Edit12")),
                Window->findChild<QLineEdit*>(QStringLiteral("Edit13")),
                Window->findChild<QLineEdit*>(QStringLiteral("Edit14")),
                Window->findChild<QLineEdit*>(QStringLiteral("Edit15"))};
    }
    // The caption, once the window has caught up with the last change.
    QString Caption() const
    {
        QCoreApplication::processEvents();
        return Window->windowTitle();
    }
    // Shown and active, so that its shortcuts work.
    bool Activate()
    {
        Window->show();
        Window->activateWindow();
        return QTest::qWaitForWindowActive(Window.get());
    }

    std::unique_ptr<TDatabaseEditor> Editor;
    std::unique_ptr<TCalcWindow> Window;
    std::unique_ptr<TDetailsDialog> Dialog;
    TRecentCases Recent;
    std::unique_ptr<TCaseDocument> Case;
};

}  // namespace ViloTest
