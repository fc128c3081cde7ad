#include "print.h"

#include <memory>

#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "shell_log.h"

void printToPdfFile(QWebEngineView* view, const QString& path, const QPageLayout& layout,
                    const QPageRanges& ranges) {
  QWebEnginePage* page = view->page();
  QObject::connect(
      page, &QWebEnginePage::pdfPrintingFinished, page,
      [](const QString& file, bool ok) {
        if (!ok) qCWarning(lcShell) << "printing to" << file << "failed";
      },
      Qt::SingleShotConnection);
  page->printToPdf(path, layout, ranges);
}

void showPrintDialog(QWebEngineView* view) {
  // The printer must live until the view has finished printing: the dialog's connection owns
  // it until then, and the view's connection from then on (it goes with the view).
  auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
  auto* dialog = new QPrintDialog(printer.get(), view->window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QDialog::accepted, dialog, [target = QPointer(view), printer] {
    QWebEngineView* view = target.data();
    if (!view) return;
    // "Print to file" as PDF goes through the engine's own PDF writer, which keeps text
    // and vector graphics; printing onto a QPrinter would rasterise every page.
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()) {
      printToPdfFile(view, printer->outputFileName(), printer->pageLayout(), printer->pageRanges());
      return;
    }
    QObject::connect(
        view, &QWebEngineView::printFinished, view,
        [printer](bool ok) {
          if (!ok) qCWarning(lcShell) << "printing failed";
        },
        Qt::SingleShotConnection);
    view->print(printer.get());
  });
  dialog->open();
}
