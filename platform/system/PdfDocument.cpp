/*
 * Reads a PDF through libqpdf's C calls, which Pdf() loads on first use, and copies single pages
 * of it into new one-page files. Open fills a fresh Impl, holding its PdfData handle and the page
 * count, and installs it only when every step succeeds. WritePage takes a second PdfData as the
 * target, adds the chosen page from the source handle, gives the target a new Info dictionary and
 * writes it. Impl and every PdfData keep a reference to the call table, which lives in Pdf()'s
 * function-local static.
 */
#include "PdfDocument.h"

#include "SharedLibrary.h"

#include <qpdf/qpdf-c.h>

#include <QFile>

namespace {

// libqpdf's C calls (its C++ classes cannot be reached through a loaded library's table). The
// library is loaded when the first PDF is opened: it brings GnuTLS and its helpers with it.
struct PdfCalls {
    decltype(&qpdf_init) init;
    decltype(&qpdf_cleanup) cleanup;
    decltype(&qpdf_silence_errors) silence_errors;
    decltype(&qpdf_set_suppress_warnings) set_suppress_warnings;
    decltype(&qpdf_has_error) has_error;
    decltype(&qpdf_read) read;
    decltype(&qpdf_is_encrypted) is_encrypted;
    decltype(&qpdf_push_inherited_attributes_to_page) push_inherited_attributes_to_page;
    decltype(&qpdf_get_num_pages) get_num_pages;
    decltype(&qpdf_get_page_n) get_page_n;
    decltype(&qpdf_empty_pdf) empty_pdf;
    decltype(&qpdf_add_page) add_page;
    decltype(&qpdf_oh_new_dictionary) oh_new_dictionary;
    decltype(&qpdf_oh_new_unicode_string) oh_new_unicode_string;
    decltype(&qpdf_oh_replace_key) oh_replace_key;
    decltype(&qpdf_make_indirect_object) make_indirect_object;
    decltype(&qpdf_get_trailer) get_trailer;
    decltype(&qpdf_init_write) init_write;
    decltype(&qpdf_write) write;
};

// The library's calls, or null (said once on the standard error) when it cannot be used.
const PdfCalls* Pdf()
{
    static const LibraryCalls<PdfCalls> pdf(BREVANTO_QPDF_SONAME, "The PDF library", "PDF:", [](SharedLibrary& l, PdfCalls& c) {
        l.Bind(c.init, "qpdf_init").Bind(c.cleanup, "qpdf_cleanup").Bind(c.silence_errors, "qpdf_silence_errors");
        l.Bind(c.set_suppress_warnings, "qpdf_set_suppress_warnings").Bind(c.has_error, "qpdf_has_error");
        l.Bind(c.read, "qpdf_read").Bind(c.is_encrypted, "qpdf_is_encrypted");
        l.Bind(c.push_inherited_attributes_to_page, "qpdf_push_inherited_attributes_to_page");
        l.Bind(c.get_num_pages, "qpdf_get_num_pages").Bind(c.get_page_n, "qpdf_get_page_n");
        l.Bind(c.empty_pdf, "qpdf_empty_pdf").Bind(c.add_page, "qpdf_add_page");
        l.Bind(c.oh_new_dictionary, "qpdf_oh_new_dictionary");
        l.Bind(c.oh_new_unicode_string, "qpdf_oh_new_unicode_string").Bind(c.oh_replace_key, "qpdf_oh_replace_key");
        l.Bind(c.make_indirect_object, "qpdf_make_indirect_object").Bind(c.get_trailer, "qpdf_get_trailer");
        l.Bind(c.init_write, "qpdf_init_write").Bind(c.write, "qpdf_write");
    });
    return pdf.Get();
}

// Only the QPDF_ERRORS bit fails a call; a code carrying warnings alone counts as success, so a
// file that reads with warnings still opens.
bool Failed(QPDF_ERROR_CODE code)
{
    return (code & QPDF_ERRORS) != 0;
}

// One document of the library: errors are kept for us to ask (has_error, the error codes),
// never printed, and warnings are not printed either.
class PdfData {
public:
    // calls.init() runs while mData is initialised; silencing comes next, on the new handle, so no
    // later error or warning is printed.
    explicit PdfData(const PdfCalls& calls) : mCalls(calls), mData(calls.init())
    {
        mCalls.silence_errors(mData);
        mCalls.set_suppress_warnings(mData, QPDF_TRUE);
    }
    // cleanup takes the handle's address; the copy operations are deleted so no two objects
    // release one handle.
    ~PdfData() { mCalls.cleanup(&mData); }
    PdfData(const PdfData&) = delete;
    PdfData& operator=(const PdfData&) = delete;

    qpdf_data Get() const { return mData; }

private:
    const PdfCalls& mCalls;
    qpdf_data mData;
};

} // namespace

struct PdfDocument::Impl {
    explicit Impl(const PdfCalls& calls) : pdf(calls), source(calls) {}
    const PdfCalls& pdf;
    PdfData source;
    int pageCount = 0;
};

PdfDocument::PdfDocument() = default;
PdfDocument::~PdfDocument() = default;

bool PdfDocument::Open(const QString& path)
{
    const PdfCalls* pdf = Pdf();
    if (!pdf)
        return false;
    // Built apart from mImpl, so a failed Open replaces nothing and any earlier document stays in
    // place.
    auto impl = std::make_unique<Impl>(*pdf);
    const qpdf_data source = impl->source.Get();
    // The path goes in the local 8-bit encoding with no password; an encrypted file is refused
    // even when it reads.
    if (Failed(pdf->read(source, QFile::encodeName(path).constData(), nullptr)) || pdf->is_encrypted(source))
        return false;
    // Copies attributes a page inherits from the page tree onto each page, which a page added
    // alone to another document would otherwise lose.
    if (Failed(pdf->push_inherited_attributes_to_page(source)))
        return false;
    impl->pageCount = pdf->get_num_pages(source);
    // A negative count or any error the handle recorded fails the whole Open.
    if (impl->pageCount < 0 || pdf->has_error(source))
        return false;
    mImpl = std::move(impl);
    return true;
}

int PdfDocument::PageCount() const
{
    return mImpl ? mImpl->pageCount : 0;
}

bool PdfDocument::WritePage(int index, const QString& outputPath, const QString& title, const QString& creator)
{
    // Valid indexes run from 0 to PageCount() - 1: with 3 pages index 3 fails, and without an open
    // document PageCount() is 0 so every index fails.
    if (!mImpl || index < 0 || index >= PageCount())
        return false;
    const PdfCalls& pdf = mImpl->pdf;
    const qpdf_data source = mImpl->source.Get();
    const QByteArray output = QFile::encodeName(outputPath);
    // A second handle for the one-page result; it is released when WritePage returns, after the
    // write.
    PdfData single(pdf);
    const qpdf_data target = single.Get();
    bool written = !Failed(pdf.empty_pdf(target));
    if (written) {
        const qpdf_oh page = pdf.get_page_n(source, size_t(index));
        // QPDF_FALSE appends the page after any page the target already has.
        written = !pdf.has_error(source) && !Failed(pdf.add_page(target, source, page, QPDF_FALSE));
    }
    if (written) {
        const qpdf_oh info = pdf.oh_new_dictionary(target);
        pdf.oh_replace_key(target, info, "/Title", pdf.oh_new_unicode_string(target, title.toStdString().c_str()));
        pdf.oh_replace_key(target, info, "/Creator", pdf.oh_new_unicode_string(target, creator.toStdString().c_str()));
        // The dictionary becomes an indirect object that the trailer's /Info names.
        pdf.oh_replace_key(target, pdf.get_trailer(target), "/Info", pdf.make_indirect_object(target, info));
        // The object calls above report only through has_error, checked once before the write
        // starts.
        written = !pdf.has_error(target) && !Failed(pdf.init_write(target, output.constData())) &&
                  !Failed(pdf.write(target));
    }
    // Removes whatever is at outputPath on any failure, including a file that was there before
    // when the failure came ahead of the write.
    if (!written)
        QFile::remove(outputPath);
    return written;
}
