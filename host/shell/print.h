#pragma once

#include <QPageLayout>
#include <QPageRanges>
#include <QPageSize>
#include <QString>

class QWebEngineView;

// Printing a window's page. Both return at once; the page is rendered for printing in the
// background, and a failure there is logged (the page has already had its answer).

// Writes a vector PDF of the page to `path` (by default A4 portrait, no margins, every page).
void printToPdfFile(QWebEngineView* view, const QString& path,
                    const QPageLayout& layout = QPageLayout(QPageSize(QPageSize::A4),
                                                            QPageLayout::Portrait, QMarginsF()),
                    const QPageRanges& ranges = {});

// Opens the system's print dialog over the view's window and prints the page with the
// printer the user chose; cancelling prints nothing.
void showPrintDialog(QWebEngineView* view);
