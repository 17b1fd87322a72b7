#include "platform/script_dialogs.h"

namespace vorn::shell {

namespace {

struct dialog_owner {
  GtkWindow* window;
  std::string title;
};

struct open_dialog {
  WebKitScriptDialog* request;
  bool confirm;
};

void response_cb(GtkDialog* dialog, int response, open_dialog* open) {
  if (open->confirm) webkit_script_dialog_confirm_set_confirmed(open->request, response == GTK_RESPONSE_OK);
  // Lets the page's script go on; alert and confirm wait for this.
  webkit_script_dialog_close(open->request);
  webkit_script_dialog_unref(open->request);
  delete open;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Answered on its own, after the signal returns, so the event loop keeps running meanwhile.
gboolean script_dialog_cb(WebKitWebView*, WebKitScriptDialog* request, dialog_owner* owner) {
  WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(request);
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  const bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  GtkWidget* dialog = gtk_message_dialog_new(owner->window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                             confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
                                             webkit_script_dialog_get_message(request));
  gtk_window_set_title(GTK_WINDOW(dialog), owner->title.c_str());
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  // The message is the dialog's main text; a long one wraps within a readable width instead
  // of widening the dialog past the screen.
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  GList* labels = gtk_container_get_children(GTK_CONTAINER(area));
  for (GList* l = labels; l; l = l->next) {
    if (!GTK_IS_LABEL(l->data)) continue;
    gtk_label_set_line_wrap(GTK_LABEL(l->data), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(l->data), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(l->data), 60);
  }
  g_list_free(labels);
  auto* open = new open_dialog{webkit_script_dialog_ref(request), confirm};
  g_signal_connect(dialog, "response", G_CALLBACK(response_cb), open);
  gtk_widget_show(dialog);
  return TRUE;
}

}  // namespace

void show_script_dialogs_natively(GtkWindow* window, WebKitWebView* view, const std::string& title) {
  g_signal_connect_data(view, "script-dialog", G_CALLBACK(script_dialog_cb), new dialog_owner{window, title},
                        [](gpointer data, GClosure*) { delete static_cast<dialog_owner*>(data); }, GConnectFlags(0));
}

}  // namespace vorn::shell
