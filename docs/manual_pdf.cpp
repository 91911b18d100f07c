// Lays out Markdown files as one PDF with Qt's own text document, so the
// manual needs nothing beyond the Qt the program already uses.
//   vantrel_manual_pdf OUTPUT.pdf SECTION.md...
// The sections are joined in the order given under a title page that lists
// the chapters and their sections with their pages; images are looked up
// relative to the first section's folder and shrunk to the width of the text.
// Every chapter starts a new page; a heading never ends a page, a paragraph
// leaves no single line behind at a page foot, and a chapter's last page
// holds more than a line or two.
#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr const char* kTitle = "Vantrel Users' Manual";
// Stands in the joined Markdown where the contents go.
constexpr const char* kContentsMark = "@@contents@@";
// Qt lays images out at 96 pixels per inch and scales them to the device.
constexpr double kImagePixelsPerInch = 96.0;
// The text's margin on every side inside the writer's own, as Qt's own
// printing of a document leaves it.
constexpr double kTextMarginInch = 2.0 / 2.54;
// A chapter's last page holding fewer lines than this takes some of the
// page before it.
constexpr int kFewestLinesOnLastPage = 4;
// A heading keeps an example of code no longer than this, and two lines
// of the text after it, on its page.
constexpr int kShortCodeLines = 6;
// A table of no more rows than this is not split over two pages.
constexpr int kShortTableRows = 10;
// Marks the lines of a block of code.
constexpr int kCodeBlock = QTextFormat::UserProperty + 1;
// Marks a page break, or a cell's padding, added to mend the pages; the
// padding's property holds the cell's padding before.
constexpr int kMendedBreak = QTextFormat::UserProperty + 2;
constexpr int kPaddingBefore = QTextFormat::UserProperty + 3;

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
        format.setHeaderRowCount(1);  // repeated on every page the table runs onto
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
            format.setProperty(kCodeBlock, true);
            QTextCursor(block).setBlockFormat(format);
        }
    }
}

// A heading without text is what is left of a section after Markdown took
// something in it for HTML (a "<name>" outside code, say) and dropped it.
bool headings_have_text(const QTextDocument& doc)
{
    bool all = true;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() == 0 || !block.text().trimmed().isEmpty()) continue;
        const QTextBlock before = block.previous();
        std::fprintf(stderr, "manual: a heading without text after \"%s\"; is there a <...> outside code?\n",
                     qPrintable(before.isValid() ? before.text().left(60) : QString()));
        all = false;
    }
    return all;
}

void break_before(const QTextBlock& block, bool mended = false)
{
    QTextBlockFormat format = block.blockFormat();
    format.setPageBreakPolicy(format.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
    if (mended) format.setProperty(kMendedBreak, true);
    QTextCursor(block).setBlockFormat(format);
}

bool breaks_before(const QTextBlock& block)
{
    return block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
}

bool in_table(const QTextBlock& block) { return QTextCursor(block).currentTable() != nullptr; }

// Every top-level heading after the first (the title) starts a new page.
void break_before_chapters(QTextDocument& doc)
{
    bool first = true;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() != 1) continue;
        if (!first) break_before(block);
        first = false;
    }
}

// The title page: the title, then the contents, a row per chapter and per
// section, whose page numbers are filled in once the pages are known.
struct Contents {
    QTextTable* table = nullptr;
    // A row each; cursors, since blocks found before an edit may not
    // survive it.
    QVector<QTextCursor> headings;
};

Contents make_title_page(QTextDocument& doc)
{
    Contents contents;
    QTextCursor mark;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (mark.isNull()) {
            if (block.text() == QLatin1String(kContentsMark)) mark = QTextCursor(block);
            continue;
        }
        const int level = block.blockFormat().headingLevel();
        if ((level == 1 || level == 2) && !in_table(block)) contents.headings << QTextCursor(block);
    }
    if (mark.isNull()) return contents;

    QTextCharFormat title;
    title.setFontPointSize(26);
    title.setFontWeight(QFont::Bold);
    QTextCursor heading(doc.begin());
    heading.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    heading.mergeCharFormat(title);
    QTextBlockFormat title_block = doc.begin().blockFormat();
    title_block.setBottomMargin(24);
    heading.setBlockFormat(title_block);

    QTextCursor cursor = mark;
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    QTextCharFormat label;
    label.setFontPointSize(14);
    label.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("Contents"), label);
    QTextBlockFormat label_block = cursor.blockFormat();
    label_block.setBottomMargin(8);
    cursor.setBlockFormat(label_block);

    QTextTableFormat format;
    format.setBorder(0);
    format.setCellPadding(0.5);
    format.setCellSpacing(0);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    format.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 92),
                                      QTextLength(QTextLength::PercentageLength, 8)});
    cursor.movePosition(QTextCursor::EndOfBlock);
    QStringList texts;
    QVector<bool> chapters;
    for (const QTextCursor& heading_at : contents.headings) {
        texts << heading_at.block().text();
        chapters << (heading_at.block().blockFormat().headingLevel() == 1);
    }
    contents.table = cursor.insertTable(contents.headings.size(), 2, format);
    for (int row = 0; row < contents.headings.size(); ++row) {
        const bool chapter = chapters[row];
        QTextCharFormat text;
        text.setFontPointSize(chapter ? 10.5 : 9.5);
        text.setFontWeight(chapter ? QFont::Bold : QFont::Normal);
        for (int column = 0; column < 2; ++column) {
            QTextCursor cell = contents.table->cellAt(row, column).firstCursorPosition();
            QTextBlockFormat block;
            if (column == 0) block.setLeftMargin(chapter ? 0 : 18);
            if (column == 1) block.setAlignment(Qt::AlignRight);
            if (chapter && row > 0) block.setTopMargin(3);
            cell.setBlockFormat(block);
            cell.insertText(column == 0 ? texts[row] : QStringLiteral("0"), text);
        }
    }
    return contents;
}

// The pages as the layout has them, in the writer's device pixels.
class Pages {
public:
    explicit Pages(QTextDocument& doc) : doc_(doc)
    {
        count_ = doc.pageCount();  // lays the whole document out
        height_ = doc.pageSize().height();
        scale_ = doc.documentLayout()->paintDevice()->logicalDpiY() / kImagePixelsPerInch;
    }
    // Device pixels per pixel of the document's own lengths (paddings, margins).
    double device_scale() const { return scale_; }
    // The blank band at the foot of every page.
    double bottom_margin() const { return doc_.rootFrame()->frameFormat().bottomMargin() * scale_; }
    int count() const { return count_; }
    int page_of(double y) const { return static_cast<int>(std::floor(y / height_)); }
    double height() const { return height_; }

    // The top of each line of a block, in the document.
    QVector<double> line_tops(const QTextBlock& block) const
    {
        QVector<double> tops;
        const QTextLayout* text = block.layout();
        if (!text) return tops;
        // The rectangle's top is the layout's position, whatever its lines'
        // own offsets (a line pushed to the next page has a larger one).
        const double origin = doc_.documentLayout()->blockBoundingRect(block).top();
        for (int i = 0; i < text->lineCount(); ++i) tops << origin + text->lineAt(i).y();
        return tops;
    }
    QVector<int> line_pages(const QTextBlock& block) const
    {
        QVector<int> pages;
        for (double top : line_tops(block)) pages << page_of(top);
        return pages;
    }

private:
    QTextDocument& doc_;
    int count_ = 0;
    double height_ = 1;
    double scale_ = 1;
};

// The text's lines on each page.
QVector<int> lines_per_page(const QTextDocument& doc, const Pages& pages)
{
    QVector<int> lines(pages.count(), 0);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (block.text().trimmed().isEmpty()) continue;
        for (int page : pages.line_pages(block))
            if (page >= 0 && page < lines.size()) ++lines[page];
    }
    return lines;
}

// Lines of text, so not the empty block Markdown leaves after code.
bool has_text(const QTextBlock& block) { return !block.text().trimmed().isEmpty(); }

bool is_code(const QTextBlock& block) { return block.blockFormat().boolProperty(kCodeBlock); }

// The pages of the first `count` lines after `block`, across blocks but
// not across a chapter's start.
QVector<int> pages_of_lines_after(const QTextBlock& block, const Pages& pages, int count)
{
    QVector<int> out;
    for (QTextBlock next = block.next(); next.isValid() && out.size() < count; next = next.next()) {
        if (!has_text(next)) continue;
        if (next.blockFormat().headingLevel() == 1) break;
        for (int page : pages.line_pages(next)) {
            if (out.size() == count) break;
            out << page;
        }
    }
    return out;
}

// Takes back the mending after `position`: it was done for pages that the
// mending at `position` changes.
void forget_mending_after(QTextDocument& doc, int position)
{
    QSet<QTextTable*> tables;
    for (QTextBlock block = doc.findBlock(position + 1); block.isValid(); block = block.next()) {
        if (block.position() <= position) continue;
        QTextBlockFormat format = block.blockFormat();
        if (format.boolProperty(kMendedBreak)) {
            format.clearProperty(kMendedBreak);
            format.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
            QTextCursor(block).setBlockFormat(format);
        }
        QTextTable* table = QTextCursor(block).currentTable();
        if (!table || tables.contains(table)) continue;
        tables.insert(table);
        QTextTableFormat table_format = table->format();
        if (table->firstPosition() > position && table_format.boolProperty(kMendedBreak)) {
            table_format.clearProperty(kMendedBreak);
            table_format.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
            table->setFormat(table_format);
        }
        for (int row = 0; row < table->rows(); ++row)
            for (int column = 0; column < table->columns(); ++column) {
                QTextTableCell cell = table->cellAt(row, column);
                QTextTableCellFormat cell_format = cell.format().toTableCellFormat();
                if (cell.firstPosition() <= position || !cell_format.hasProperty(kPaddingBefore)) continue;
                const QVariant before = cell_format.property(kPaddingBefore);
                cell_format.clearProperty(kPaddingBefore);
                if (before.isValid() && before.toDouble() >= 0)
                    cell_format.setBottomPadding(before.toDouble());
                else
                    cell_format.clearProperty(QTextFormat::TableCellBottomPadding);
                cell.setFormat(cell_format);
            }
    }
}

// Makes the row above `row` reach down to the page foot, so that Qt, which
// takes a row whole to the next page only when no cell's first line fits
// above the foot, moves `row` there.
void push_row_to_next_page(QTextDocument& doc, QTextTable* table, int row, const Pages& pages)
{
    int page = -1;
    double top = 0, line_height = 0;
    for (int column = 0; column < table->columns(); ++column) {
        const QTextBlock first = table->cellAt(row, column).firstCursorPosition().block();
        const QVector<double> tops = pages.line_tops(first);
        if (tops.isEmpty()) continue;
        if (page < 0 || tops.first() < top) {
            top = tops.first();
            line_height = first.layout()->lineAt(0).height();
            page = pages.page_of(top);
        }
    }
    if (page < 0) return;
    // Down to half a line above the foot: the row above stays on its page.
    const double foot = (page + 1) * pages.height() - pages.bottom_margin();
    const double grow = std::max(1.0, foot - top - 0.5 * line_height);
    forget_mending_after(doc, table->cellAt(row - 1, table->columns() - 1).lastPosition());
    for (int column = 0; column < table->columns(); ++column) {
        QTextTableCell above = table->cellAt(row - 1, column);
        QTextTableCellFormat format = above.format().toTableCellFormat();
        const bool own = format.hasProperty(QTextFormat::TableCellBottomPadding);
        const double padding = own ? format.bottomPadding() : table->format().cellPadding();
        if (!format.hasProperty(kPaddingBefore)) format.setProperty(kPaddingBefore, own ? padding : -1.0);
        format.setBottomPadding(padding + grow / pages.device_scale());
        above.setFormat(format);
    }
}

// A heading, or a short paragraph ending in a colon, that introduces what
// follows it and goes with it to the next page.
bool introduces(const QTextBlock& block, const Pages& pages)
{
    if (!block.isValid() || !has_text(block) || in_table(block) || is_code(block)) return false;
    if (block.blockFormat().headingLevel() > 0) return true;
    return block.text().trimmed().endsWith(QLatin1Char(':')) && pages.line_pages(block).size() <= 8;
}

QTextBlock previous_with_text(QTextBlock block)
{
    for (block = block.previous(); block.isValid() && !has_text(block); block = block.previous()) {
    }
    return block;
}

// Starts a new page at `block` (the first block of a table: at the table),
// or at the first of the headings and introducing paragraphs right above
// it. False when that place starts a page already: another break would not
// help.
bool new_page_at(QTextDocument& doc, const QTextBlock& block, const Pages& pages)
{
    QTextTable* table = QTextCursor(block).currentTable();
    QTextBlock top = block;
    bool at_table = table != nullptr;
    for (QTextBlock before = previous_with_text(block); introduces(before, pages) && !in_table(before);
         before = previous_with_text(before)) {
        top = before;
        at_table = false;
        if (breaks_before(before)) break;
    }
    if (at_table) {
        if (table->format().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) return false;
        forget_mending_after(doc, table->firstPosition() - 1);
        QTextTableFormat format = table->format();
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        format.setProperty(kMendedBreak, true);
        table->setFormat(format);
        return true;
    }
    if (breaks_before(top)) return false;
    forget_mending_after(doc, top.position());
    break_before(top, true);
    return true;
}

// The pages of the lines of one row of a table.
QVector<int> row_pages(const QTextTable* table, int row, const Pages& pages)
{
    QVector<int> out;
    for (int column = 0; column < table->columns(); ++column) {
        const QTextTableCell cell = table->cellAt(row, column);
        for (QTextBlock b = cell.firstCursorPosition().block(); b.isValid() && b.position() <= cell.lastPosition();
             b = b.next())
            out += pages.line_pages(b);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The rules for tables, checked at a table's first block: its heading row
// stays with its first row, no row runs over a page foot, and its last row
// is not alone on a page.
bool mend_table(QTextDocument& doc, QTextTable* table, const Pages& pages)
{
    const int header = table->format().headerRowCount();
    // A short table goes whole to the next page rather than split.
    if (table->rows() <= kShortTableRows) {
        const QVector<int> head = row_pages(table, 0, pages), tail = row_pages(table, table->rows() - 1, pages);
        if (!head.isEmpty() && !tail.isEmpty() && head.first() != tail.last() &&
            new_page_at(doc, table->cellAt(0, 0).firstCursorPosition().block(), pages))
            return true;
    }
    if (table->rows() > header + 1) {
        const QVector<int> head = row_pages(table, 0, pages), first = row_pages(table, header, pages);
        if (!head.isEmpty() && !first.isEmpty() && first.first() != head.first() &&
            new_page_at(doc, table->cellAt(0, 0).firstCursorPosition().block(), pages))
            return true;
    }
    for (int row = header + 1; row < table->rows(); ++row) {
        const QVector<int> here = row_pages(table, row, pages);
        if (here.isEmpty()) continue;
        if (here.last() == here.first() + 1) {
            push_row_to_next_page(doc, table, row, pages);
            return true;
        }
        const bool last = row == table->rows() - 1;
        if (last && row > header + 1 && here.first() != row_pages(table, row - 1, pages).last()) {
            push_row_to_next_page(doc, table, row - 1, pages);
            return true;
        }
    }
    return false;
}

// The first place where the layout breaks a rule, made right by a page
// break before a block or a taller table row; false when every rule holds.
bool mend_first_fault(QTextDocument& doc, const Pages& pages)
{
    QTextBlock chapter_start;
    QSet<QTextTable*> tables_seen;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (QTextTable* table = QTextCursor(block).currentTable()) {
            if (!tables_seen.contains(table)) {
                tables_seen.insert(table);
                if (mend_table(doc, table, pages)) return true;
            }
            continue;
        }
        if (!has_text(block)) continue;
        const QVector<int> here = pages.line_pages(block);
        if (here.isEmpty()) continue;
        const int level = block.blockFormat().headingLevel();
        if (level == 1) chapter_start = block;
        const bool code = is_code(block);
        const bool starts_code = code && !is_code(block.previous());

        // A heading stays with the first two lines of what follows it (of
        // the text after a short example of code), and so does a short
        // paragraph that ends in a colon.
        if (introduces(block, pages)) {
            int code_lines = 0;
            QTextBlock next = block.next();
            while (next.isValid() && !has_text(next)) next = next.next();
            for (; next.isValid() && is_code(next); next = next.next()) code_lines += pages.line_pages(next).size();
            const int wanted = level > 0 && code_lines <= kShortCodeLines ? code_lines + 2 : 2;
            const QVector<int> after = pages_of_lines_after(block, pages, wanted);
            if (!after.isEmpty() && after.last() != here.last() && new_page_at(doc, block, pages)) return true;
        }
        // A paragraph, or a block of code, across a page foot leaves two
        // lines on either side, or goes whole to the next page.
        if (level == 0 && (!code || starts_code)) {
            QVector<int> lines = here;
            if (code)
                for (QTextBlock b = block.next(); b.isValid() && is_code(b); b = b.next()) lines += pages.line_pages(b);
            if (lines.first() != lines.last()) {
                const int before = static_cast<int>(std::count(lines.begin(), lines.end(), lines.first()));
                const int after = static_cast<int>(std::count(lines.begin(), lines.end(), lines.last()));
                if ((before < 2 || after < 2) && new_page_at(doc, block, pages)) return true;
            }
        }

        // A chapter's last page with a line or two takes the end of the page
        // before it: the blocks from the foot of that page upwards until
        // enough lines go over (a heading among them goes too).
        QTextBlock next_top = block.next();
        while (next_top.isValid() && (in_table(next_top) || !has_text(next_top))) next_top = next_top.next();
        const bool chapter_ends = !next_top.isValid() || next_top.blockFormat().headingLevel() == 1;
        // The title page is no chapter.
        if (!chapter_ends || !chapter_start.isValid() || chapter_start == doc.begin()) continue;
        const int last_page = here.last();
        if (last_page <= pages.line_pages(chapter_start).first()) continue;
        int on_last = 0;
        for (QTextBlock b = chapter_start; b.isValid() && b != next_top; b = b.next()) {
            if (!has_text(b)) continue;
            const QVector<int> lines = pages.line_pages(b);
            on_last += static_cast<int>(std::count(lines.begin(), lines.end(), last_page));
        }
        if (on_last >= kFewestLinesOnLastPage) continue;
        for (QTextBlock b = block; b.isValid() && b != chapter_start; b = b.previous()) {
            const QVector<int> lines = pages.line_pages(b);
            if (lines.isEmpty() || !has_text(b) || in_table(b)) continue;
            if (lines.first() < last_page - 1) break;
            if (lines.first() == last_page) continue;
            on_last += static_cast<int>(std::count(lines.begin(), lines.end(), last_page - 1));
            if (on_last < kFewestLinesOnLastPage) continue;
            if (new_page_at(doc, b, pages)) return true;
            break;
        }
    }
    return false;
}

// Lays the document out on the writer's pages, with Qt's print margins.
void lay_out_on(QTextDocument& doc, QPdfWriter& writer)
{
    doc.documentLayout()->setPaintDevice(&writer);
    QTextFrameFormat frame = doc.rootFrame()->frameFormat();
    frame.setMargin(kTextMarginInch * kImagePixelsPerInch);  // scaled to the device by the layout
    doc.rootFrame()->setFrameFormat(frame);
    doc.setPageSize(QSizeF(writer.width(), writer.height()));
}

void print_pages(const QTextDocument& doc, QPdfWriter& writer)
{
    QPainter painter(&writer);
    const QSizeF page = doc.pageSize();
    QFont number_font = doc.defaultFont();
    number_font.setPointSizeF(9);
    const double foot = page.height() - 0.5 * kTextMarginInch * writer.resolution();
    for (int index = 0; index < doc.pageCount(); ++index) {
        if (index > 0) writer.newPage();
        painter.save();
        painter.translate(0, -index * page.height());
        const QRectF view(0, index * page.height(), page.width(), page.height());
        painter.setClipRect(view);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = view;
        context.palette.setColor(QPalette::Text, Qt::black);
        doc.documentLayout()->draw(&painter, context);
        painter.restore();
        if (index == 0) continue;  // the title page
        painter.setFont(number_font);
        painter.drawText(QRectF(0, foot - page.height(), page.width(), page.height()),
                         Qt::AlignHCenter | Qt::AlignBottom, QString::number(index + 1));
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
    QString markdown = QStringLiteral("# %1\n\n%2\n\n").arg(QLatin1String(kTitle), QLatin1String(kContentsMark));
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
    if (!headings_have_text(doc)) return 1;

    const QString output = QString::fromLocal8Bit(argv[1]);
    QPdfWriter writer(output);
    writer.setTitle(QLatin1String(kTitle));
    writer.setCreator(QStringLiteral("Vantrel"));
    writer.setResolution(300);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter));
    const double text_inches = writer.pageLayout().paintRect(QPageLayout::Inch).width() - 2 * kTextMarginInch;

    const bool images_found = shrink_images(doc, text_inches * kImagePixelsPerInch);
    style_tables(doc);
    code_in_monospace(doc);
    Contents contents = make_title_page(doc);
    break_before_chapters(doc);
    lay_out_on(doc, writer);

    // Breaks only ever push text on, so the mending ends; the page numbers
    // are filled in until they stay the same.
    for (int round = 0; round < 10; ++round) {
        int mended = 0;
        while (mend_first_fault(doc, Pages(doc)))
            if (++mended == 2000) {
                std::fprintf(stderr, "manual: the pages could not be mended\n");
                break;
            }
        const Pages pages(doc);
        bool changed = false;
        for (int row = 0; row < contents.headings.size(); ++row) {
            const QString number = QString::number(pages.line_pages(contents.headings[row].block()).value(0) + 1);
            QTextTableCell cell = contents.table->cellAt(row, 1);
            QTextCursor text = cell.firstCursorPosition();
            text.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
            if (text.selectedText() == number) continue;
            text.insertText(number);
            changed = true;
        }
        if (!changed) break;
    }

    const Pages pages(doc);
    const QVector<int> lines = lines_per_page(doc, pages);
    for (int page = 0; page < lines.size(); ++page)
        if (lines[page] < 3) std::fprintf(stderr, "manual: page %d holds %d lines\n", page + 1, lines[page]);

    print_pages(doc, writer);
    if (!images_found) return 1;
    if (!QFileInfo(output).isFile()) {
        std::fprintf(stderr, "manual: %s was not written\n", qPrintable(output));
        return 1;
    }
    return 0;
}
