// Prepared pages onto paper and into PDF files: every page is drawn by the renderer, page sizes
// as prepared. The PDF embeds the fonts it uses; printing resets the floating-point state after
// the job (ResetFpu).
#pragma once
#include <string>

#include "platform/report/render.h"

class QPrinter;
class QPainter;

namespace zorv::report {

class TfrPreparedPages;

// Writes every prepared page; false with a message in `error` when the file cannot be written.
bool ExportToPdf(const TfrPreparedPages& pages, const std::string& fileName, std::string* error = nullptr);
// Prints pages `from` to `to` (from 1; 0 for all) on an open printer.
bool PrintPreparedPages(const TfrPreparedPages& pages, QPrinter& printer, int from = 0, int to = 0);
// One prepared page drawn on a painter whose units are report units.
void DrawPreparedPage(QPainter& painter, const TfrPreparedPages& pages, int index, const RenderOptions& options = {});

}  // namespace zorv::report
