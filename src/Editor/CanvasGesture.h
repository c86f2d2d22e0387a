#pragma once

#include "Editor/Annotation.h"
#include "Editor/CanvasGeometry.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QUuid>

#include <optional>
#include <variant>

class EditorViewModel;

// The canvas's pointer gestures, apart from any widget: a press, the drags and the release of
// each tool (drafting a shape, moving or resizing the selection, dragging a crop, panning,
// placing text and step badges), double-clicks, and the keys that finish or drop a crop. It
// edits the view model itself and tells the canvas what else to do: redraw, or open the inline
// field of a text annotation.
//
// Gesture states: none → (press) move, resize, pan, crop or draft → (drags) → (release) none.
// The crop draft outlives its gesture until it is applied, replaced or dropped.
class CanvasGesture {
public:
    // Pressing within this many view points of a handle's centre grabs it.
    static constexpr double handleGrabRadius = 8;
    // Strokes are hit within this many view points, whatever the zoom.
    static constexpr double hitTolerance = 10;

    // One pointer event: where it is in view points and in image pixels, and whether Shift is held.
    struct Pointer {
        QPointF view;
        QPointF image;
        bool shift = false;

        static Pointer atView(const CanvasGeometry& geometry, const QPointF& view, bool shift = false);
        static Pointer atImage(const CanvasGeometry& geometry, const QPointF& image, bool shift = false);
    };

    // What the canvas does after an event, besides the edits already made on the model.
    struct Response {
        bool redraw = false;
        // Open the inline text field for this text annotation.
        std::optional<QUuid> editText;
    };

    // The model is not owned; it outlives the gesture.
    explicit CanvasGesture(EditorViewModel& viewModel);

    // `geometry` is the mapping at the time of the event.
    Response press(const Pointer& pointer, const CanvasGeometry& geometry);
    Response drag(const Pointer& pointer);
    Response release();
    Response doubleClick(const Pointer& pointer);
    // Return or Enter: applies a waiting crop, else opens the selected text annotation.
    Response confirm();
    // Escape: drops a waiting crop, else clears the selection.
    Response cancel();

    // The handle of the selected annotation within reach of `view`, first in handle order.
    std::optional<int> handleAt(const QPointF& view, const CanvasGeometry& geometry) const;

    bool isActive() const { return !std::holds_alternative<std::monostate>(m_interaction); }
    const std::optional<Annotation>& draftAnnotation() const { return m_draftAnnotation; }
    const std::optional<QRectF>& cropDraftRect() const { return m_cropDraftRect; }
    // The annotation being moved or resized, which the canvas paints apart from the others.
    std::optional<QUuid> moving() const;
    // The annotation whose change the model is announcing now, made by this gesture's drag.
    std::optional<QUuid> liveUpdate() const { return m_liveUpdate; }

private:
    struct MoveSelected {
        QUuid id;
        QPointF startImage;
        Annotation original;
    };
    struct ResizeSelected {
        QUuid id;
        int handle;
        Annotation original;
    };
    struct Pan {
        QPointF startView;
        QSizeF startOffset;
    };
    struct CropDraft {
        QPointF startImage;
    };
    struct CreateDraft { };
    using Interaction = std::variant<std::monostate, MoveSelected, ResizeSelected, Pan, CropDraft, CreateDraft>;

    Response pressWithSelectTool(const Pointer& pointer, const CanvasGeometry& geometry);
    Response beginDraft(const QPointF& image);
    Response dragDraft(const QPointF& image, bool shift);
    Response finishDraft();
    Response createTextAnnotation(const QPointF& image);
    Response createStepAnnotation(const QPointF& image);
    Response applyCropDraft();
    // Passes a moved or resized copy to the model, recording the undo step on the first drag.
    void updateLive(const Annotation& annotation);
    std::optional<Annotation> hitTest(const QPointF& image) const;

    EditorViewModel& m_viewModel;
    Interaction m_interaction;
    std::optional<Annotation> m_draftAnnotation;
    std::optional<QRectF> m_cropDraftRect;
    bool m_pendingHistoryPush = false;
    std::optional<QUuid> m_liveUpdate;
};
