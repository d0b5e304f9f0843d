#pragma once
// The client's handle on one item of a libobs scene. Items are made without a source; a source is
// bound and unbound later, so a mode can lay out its places first and swap the media behind them.
// GUI thread only.

#include <QString>

#include <graphics/matrix4.h>
#include <graphics/vec2.h>
#include <graphics/vec3.h>
#include <obs.hpp>

class SceneBase;

// Window flags of an item.
enum SceneItemFlag : uint32_t {
    ItemFlagFramed = 1,
    ItemFlagClosable = 2,
    ItemFlagLocked = 4,
    ItemFlagVideoChat = 8,
};

// Order movements, as libobs numbers them.
enum SceneItemOrder { OrderMoveUp = 0, OrderMoveDown = 1, OrderMoveTop = 2, OrderMoveBottom = 3 };

class SceneItem {
public:
    // Adds a source-less item to the owner's libobs scene; the owner appends the wrapper to its list.
    SceneItem(SceneBase *owner, const QString &name, const QString &displayName);
    ~SceneItem();   // removes the item from its libobs scene
    SceneItem(const SceneItem &) = delete;
    SceneItem &operator=(const SceneItem &) = delete;

    QString Name() const { return m_name; }
    QString DisplayName() const { return m_displayName; }
    void SetName(const QString &name) { m_name = name; }
    void SetDisplayName(const QString &displayName) { m_displayName = displayName; }
    SceneBase *Owner() const { return m_owner; }
    void SetOwner(SceneBase *owner) { m_owner = owner; }

    void Select();
    void Deselect();
    bool IsSelected() const;
    void SetVisible(bool visible);
    bool IsVisible() const;
    bool HasVideo() const;   // the bound source draws video

    matrix4 GetBoxTransform() const;
    vec2 GetPos() const;
    void SetPos(const vec2 &pos);
    vec2 GetScale() const;
    void SetScale(const vec2 &scale);
    vec2 GetBounds() const;
    void SetBounds(const vec2 &bounds);
    float GetRotation() const;
    obs_bounds_type GetBoundsType() const;
    uint32_t GetAlignment() const;
    bool CanStretch() const;

    OBSSource GetSource() const;            // the bound source, null when none
    OBSSceneItem GetOBSSceneItem() const;
    void BindSource(OBSSource source);
    void UnbindSource();

    void SetClosable(bool closable);
    bool IsClosable() const;
    void SetLocked(bool locked);
    bool IsLocked() const;
    void SetFlag8(bool set);
    bool HasFlag8() const;
    bool HasFrameFlag() const;
    void SelectOnlyThis();

    void SetOrder(int order);   // SceneItemOrder; the owner's list follows
    vec2 GetSize() const;
    void FitToCanvas();
    void CenterInCanvas();
    void PlaceAtTopRight();
    void PlaceAtBottomRight();
    void ShrinkToZero();
    // Whether the box still overlaps the canvas shrunk by 25 on every side, so it stays reachable.
    bool IsInCanvas() const;
    void Move(const vec2 &offset);   // selected items only; a move out of reach is dropped whole
    // Stretch handle under a point in preview pixels (relative to the canvas origin); scale maps
    // canvas units to preview pixels. Mode 0: eight handles within 18 px; mode 1: the corner grip.
    int HandleHit(const vec2 &point, float scale, int mode) const;
    matrix4 CloseButtonBox() const;
    void GetBoundingBox(vec3 &min, vec3 &max) const;
    void MoveTopLeftTo(const vec3 &target);

    // Adopts the item that stands for this one after a move to another scene.
    void ReplaceItem(obs_sceneitem_t *item) { m_item = item; }

private:
    SceneBase *m_owner = nullptr;
    OBSSceneItem m_item;
    QString m_name;
    QString m_displayName;
};

// Creates an input source of the id under a name no source has yet: its type's display name, then
// that name with " 1", " 2"... Null when the id is unknown or creation fails.
OBSSource CreateUniqueSource(const char *id);
// Gives the item zero bounds (stretch), so it keeps its place but draws nothing.
void CollapseItemBounds(OBSSceneItem item);
