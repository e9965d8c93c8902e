/*
 * Defines a GObject subclass of WebKit's input method context that carries a focus callback. The
 * engine calls the class's focus hooks, which reach the callback through tellFocus; in the other
 * direction, commitWebInputText emits the signal that brings finished text to the engine. The
 * callback may go before the object does, and tellFocus then does nothing.
 */
#include "os/web/web_input_method.h"

#include "os/web/web_engine_api.h"

#include <string>

namespace {

struct VesperineInputMethod {
    // Must stay the first member: the casts between the instance and its parent type rely on both
    // having the same address.
    WebKitInputMethodContext parent;
    // Owned by the object. It is a pointer because GObject allocates instances as raw zeroed
    // memory and runs no C++ constructors or destructors.
    std::function<void(bool)>* focusChanged;
};

struct VesperineInputMethodClass {
    WebKitInputMethodContextClass parent;
};

G_DEFINE_TYPE(VesperineInputMethod, vesperine_input_method, WEBKIT_TYPE_INPUT_METHOD_CONTEXT)

void tellFocus(WebKitInputMethodContext* context, bool focused)
{
    auto* self = reinterpret_cast<VesperineInputMethod*>(context);
    // The second test covers an empty std::function, which would throw when called.
    if (self->focusChanged && *self->focusChanged)
        (*self->focusChanged)(focused);
}

void vesperine_input_method_init(VesperineInputMethod* self)
{
    self->focusChanged = nullptr;
}

void vesperine_input_method_finalize(GObject* object)
{
    auto* self = reinterpret_cast<VesperineInputMethod*>(object);
    delete self->focusChanged;
    self->focusChanged = nullptr;
    G_OBJECT_CLASS(vesperine_input_method_parent_class)->finalize(object);
}

void vesperine_input_method_class_init(VesperineInputMethodClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = vesperine_input_method_finalize;
    auto* methods = WEBKIT_INPUT_METHOD_CONTEXT_CLASS(klass);
    methods->notify_focus_in = [](WebKitInputMethodContext* context) { tellFocus(context, true); };
    methods->notify_focus_out = [](WebKitInputMethodContext* context) { tellFocus(context, false); };
    // FALSE says the key was not consumed, so the engine goes on to handle it as an ordinary key.
    methods->filter_key_event = [](WebKitInputMethodContext*, GdkEventKey*) -> gboolean { return FALSE; };
    // The caller frees the text with g_free, so even the empty one has to be allocated.
    methods->get_preedit = [](WebKitInputMethodContext*, gchar** text, GList** underlines, guint* cursorOffset) {
        if (text)
            *text = g_strdup("");
        if (underlines)
            *underlines = nullptr;
        if (cursorOffset)
            *cursorOffset = 0;
    };
}

} // namespace

namespace os {

WebKitInputMethodContext* createWebInputMethod(std::function<void(bool focused)> focusChanged)
{
    auto* self = static_cast<VesperineInputMethod*>(g_object_new(vesperine_input_method_get_type(), nullptr));
    self->focusChanged = new std::function<void(bool)>(std::move(focusChanged));
    return &self->parent;
}

void clearWebInputMethod(WebKitInputMethodContext* inputMethod)
{
    auto* self = reinterpret_cast<VesperineInputMethod*>(inputMethod);
    delete self->focusChanged;
    // The null keeps finalize from deleting the callback a second time.
    self->focusChanged = nullptr;
}

void commitWebInputText(WebKitInputMethodContext* inputMethod, std::string_view text)
{
    // The signal takes a C string, and a string_view need not end in a null character.
    std::string copy(text);
    g_signal_emit_by_name(inputMethod, "committed", copy.c_str());
}

} // namespace os
