// The published methods of the run-time form, by family; each family's source adds its own.
#pragma once
#include "platform/ui/components.h"

namespace zorv {

class TfrmUnit;

// The event forwarders: "xb" + event for components, "xbForm" + event for the form.
void PublishForwarders(ui::ClassBuilder<TfrmUnit>& b);
// Command, action, showing and closing handlers.
void PublishCommandMethods(ui::ClassBuilder<TfrmUnit>& b);
// Filters, choice mode and the tools.
void PublishFilterMethods(ui::ClassBuilder<TfrmUnit>& b);

}  // namespace zorv
