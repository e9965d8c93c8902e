#include "os/web/extension/page_origin_check.h"

#include "os/web/page_origin_protocol.h"

namespace {

// A function of the URL, run in the main frame. A frame of another origin
// (or of an opaque one) is one whose document the world cannot read. Each
// element that vouches for a URL does so once, so that a frame of another
// origin cannot repeat a URL the page itself once used.
constexpr char CheckScript[] = R"((function (url) {
  var vouched = window.vesperineVouched || (window.vesperineVouched = new WeakSet());
  var foreign = false;
  var voucher = null;
  function visit(win) {
    var doc;
    try {
      doc = win.document;
      if (!doc) throw 0;
    } catch (e) {
      foreign = true;
      return;
    }
    if (!voucher) {
      var elements = doc.querySelectorAll('iframe, frame, a, area');
      for (var i = 0; i < elements.length; ++i) {
        var element = elements[i];
        var target = element.localName == 'iframe' || element.localName == 'frame' ? element.src : element.href;
        if (target == url && !vouched.has(element)) {
          voucher = element;
          break;
        }
      }
    }
    for (var j = 0; j < win.frames.length; ++j)
      visit(win.frames[j]);
  }
  visit(window);
  if (!foreign)
    return true;
  if (!voucher)
    return false;
  vouched.add(voucher);
  return true;
}))";

WebKitScriptWorld* checkWorld()
{
    static WebKitScriptWorld* world = webkit_script_world_new_with_name("vesperine-page-origin");
    return world;
}

bool pageOriginMayHaveMade(WebKitWebPage* page, const char* url)
{
    WebKitFrame* frame = webkit_web_page_get_main_frame(page);
    if (!frame)
        return false;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, checkWorld());
    JSCValue* check = jsc_context_evaluate(context, CheckScript, -1);
    JSCValue* result = jsc_value_function_call(check, G_TYPE_STRING, url, G_TYPE_NONE);
    bool made = jsc_value_is_boolean(result) && jsc_value_to_boolean(result);
    if (jsc_context_get_exception(context)) {
        made = false;
        jsc_context_clear_exception(context);
    }
    g_object_unref(result);
    g_object_unref(check);
    g_object_unref(context);
    return made;
}

} // namespace

bool answerPageOriginCheck(WebKitWebPage* page, WebKitUserMessage* message)
{
    if (g_strcmp0(webkit_user_message_get_name(message), os::PageOriginCheckMessage) != 0)
        return false;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    bool made = parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING) &&
        pageOriginMayHaveMade(page, g_variant_get_string(parameters, nullptr));
    webkit_user_message_send_reply(
        message, webkit_user_message_new(os::PageOriginCheckMessage, g_variant_new_boolean(made)));
    return true;
}
