#include "CommentEditTarget.h"

CommentEditTarget CommentEditTarget::forCard(const WorkspaceObject& card) {
    CommentEditTarget target;
    target.id = card.id;
    if (!card.anchors.isEmpty())
        target.quote = card.anchors.first().quoteExact.value_or(QString());
    target.initialText = card.text.value_or(QString());
    target.initialInk = card.inkData;
    return target;
}
