// Lays out Markdown files as one PDF with Qt's own text document, so the
// manual needs nothing beyond the Qt the program already uses.
//   vantrel_manual_pdf OUTPUT.pdf SECTION.md...
// The sections are joined in the order given; images are looked up relative
// to the first section's folder and shrunk to the width of the text.
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
#include <cstdio>

namespace {

// Qt lays images out at 96 pixels per inch and scales them to the device.
constexpr double kImagePixelsPerInch = 96.0;
// QTextDocument::print adds 2 cm on every side of the writer's margins.
constexpr double kPrintMarginInch = 2.0 / 2.54;

bool shrink_images(QTextDocument& doc, double text_width_pixels)
{
    bool all_found = true;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat()) continue;
            QTextImageFormat image = fragment.charFormat().toImageFormat();
            const QVariant data = doc.resource(QTextDocument::ImageResource, QUrl(image.name()));
            const QImage picture = data.value<QImage>();
            if (picture.isNull()) {
                std::fprintf(stderr, "manual: image not found: %s\n", qPrintable(image.name()));
                all_found = false;
                continue;
            }
            // Printing lays out a copy of the document, which keeps added
            // resources but not the base folder they were found in.
            doc.addResource(QTextDocument::ImageResource, QUrl(image.name()), picture);
            const double width = std::min<double>(picture.width(), text_width_pixels);
            image.setWidth(width);
            image.setHeight(width * picture.height() / picture.width());
            QTextCursor cursor(&doc);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(image);
        }
    }
    return all_found;
}

// Thin ruled tables across the text width, each column as wide as its
// entries ask for, so short columns leave room to long ones.
void style_tables(QTextDocument& doc)
{
    QSet<QTextTable*> done;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextTable* table = QTextCursor(block).currentTable();
        if (!table || done.contains(table)) continue;
        done.insert(table);
        // A column asks for its longest word (its heading's included), or for
        // its entries' mean length up to a limit, whichever is more.
        QVector<double> weights(table->columns(), 0.0);
        auto text_of = [&](int row, int column) {
            const QTextTableCell cell = table->cellAt(row, column);
            QTextCursor text = cell.firstCursorPosition();
            text.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
            return text.selectedText();
        };
        for (int column = 0; column < table->columns(); ++column) {
            double total = 0, longest_word = 0;
            for (int row = 0; row < table->rows(); ++row) {
                const QString text = text_of(row, column);
                if (row > 0) total += text.size();
                for (const QString& word : text.split(QLatin1Char(' ')))
                    longest_word = std::max(longest_word, double(word.size()));
            }
            const double mean = table->rows() > 1 ? total / (table->rows() - 1) : 0.0;
            weights[column] = std::max(1.5 * longest_word + 2.0, std::min(60.0, mean));
        }
        double sum = 0;
        for (double w : weights) sum += w;
        QVector<QTextLength> widths;
        for (double w : weights) widths << QTextLength(QTextLength::PercentageLength, 100.0 * w / sum);
        QTextTableFormat format = table->format();
        format.setCellPadding(3);
        format.setCellSpacing(0);
        format.setBorder(0.5);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        format.setColumnWidthConstraints(widths);
        table->setFormat(format);
    }
}

// Markdown marks code with a fixed-pitch font, which the offscreen platform
// maps to the text font: give code a monospace face, and code blocks a tint.
void code_in_monospace(QTextDocument& doc)
{
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        bool all_code = block.begin() != block.end();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().hasProperty(QTextFormat::FontFixedPitch)) {
                all_code = false;
                continue;
            }
            QTextCharFormat format = fragment.charFormat();
            format.setFontFamily(QStringLiteral("DejaVu Sans Mono"));
            format.setFontStyleHint(QFont::TypeWriter);
            format.setFontPointSize(doc.defaultFont().pointSizeF() * 0.9);
            QTextCursor cursor(&doc);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
        if (all_code && !QTextCursor(block).currentTable()) {
            QTextBlockFormat format = block.blockFormat();
            format.setBackground(QColor(240, 240, 240));
            format.setLeftMargin(12);
            QTextCursor(block).setBlockFormat(format);
        }
    }
}

// Every top-level heading after the first starts a new page.
void break_before_chapters(QTextDocument& doc)
{
    bool first = true;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() != 1) continue;
        if (first) {
            first = false;
            continue;
        }
        QTextBlockFormat format = block.blockFormat();
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        QTextCursor(block).setBlockFormat(format);
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: vantrel_manual_pdf OUTPUT.pdf SECTION.md...\n");
        return 2;
    }
    QString markdown;
    for (int i = 2; i < argc; ++i) {
        QFile section(QString::fromLocal8Bit(argv[i]));
        if (!section.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "manual: cannot read %s\n", argv[i]);
            return 1;
        }
        markdown += QString::fromUtf8(section.readAll()) + QStringLiteral("\n\n");
    }

    QTextDocument doc;
    doc.setBaseUrl(QUrl::fromLocalFile(QFileInfo(QString::fromLocal8Bit(argv[2])).absolutePath() + '/'));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10);
    doc.setDefaultFont(font);
    doc.setMarkdown(markdown);

    const QString output = QString::fromLocal8Bit(argv[1]);
    QPdfWriter writer(output);
    writer.setTitle(QStringLiteral("Vantrel Users' Manual"));
    writer.setCreator(QStringLiteral("Vantrel"));
    writer.setResolution(300);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter));
    const double text_inches =
        writer.pageLayout().paintRect(QPageLayout::Inch).width() - 2 * kPrintMarginInch;

    const bool images_found = shrink_images(doc, text_inches * kImagePixelsPerInch);
    style_tables(doc);
    code_in_monospace(doc);
    break_before_chapters(doc);
    doc.print(&writer);
    if (!images_found) return 1;
    if (!QFileInfo(output).isFile()) {
        std::fprintf(stderr, "manual: %s was not written\n", qPrintable(output));
        return 1;
    }
    return 0;
}
