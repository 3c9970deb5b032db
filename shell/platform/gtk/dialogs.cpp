/*
 * Shows native file choosers for open and save requests and answers the caller once the user
 * responds. open_dialog and save_dialog build a chooser from the JSON arguments and add extension
 * filters. They then pass it to run, which allocates a record holding the chooser, the multiple
 * flag and the answer, and connects that record to the response signal. on_response turns the
 * chosen filenames into null, a single path or an array, calls the answer, and then releases the
 * chooser and the record. Both entry points return at once, and the answer comes later.
 */
#include "dialogs.h"

#include <cctype>
#include <string>

namespace korvel::gtk {
namespace {

// Holds the chooser's reference from gtk_file_chooser_native_new until on_response drops it.
struct PendingDialog {
  GtkFileChooserNative* chooser;
  bool multiple;
  Answer answer;
};

// "*.[pP][nN][gG]": GTK's patterns are case-sensitive.
std::string any_case_pattern(const std::string& extension) {
  std::string pattern = "*.";
  // Reading each byte as unsigned char keeps isalpha and tolower defined for bytes above 127. For
  // example, "a*" becomes "*.[aA]\*".
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(c));
      pattern += static_cast<char>(std::toupper(c));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      pattern += '\\';
      pattern += static_cast<char>(c);
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

// Entries that are not objects, or that have no extensions array, are skipped. A plain "*" is
// added unchanged, so it matches every name rather than only names containing a dot.
void add_filters(GtkFileChooser* chooser, const nlohmann::json& filters) {
  if (!filters.is_array()) return;
  for (const auto& entry : filters) {
    if (!entry.is_object()) continue;
    const auto extensions_member = entry.find("extensions");
    if (extensions_member == entry.end() || !extensions_member->is_array()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    const auto name = entry.find("name");
    if (name != entry.end() && name->is_string()) {
      gtk_file_filter_set_name(filter, name->get<std::string>().c_str());
    }
    for (const auto& ext : *extensions_member) {
      if (!ext.is_string()) continue;
      const auto text = ext.get<std::string>();
      if (text == "*") {
        gtk_file_filter_add_pattern(filter, "*");
      } else {
        gtk_file_filter_add_pattern(filter, any_case_pattern(text).c_str());
      }
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

// Any response other than accept, such as cancel or closing the dialog, is answered as success
// with null, not as a failure.
void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  nlohmann::json result = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    nlohmann::json paths = nlohmann::json::array();
    for (GSList* it = files; it; it = it->next) {
      // Each filename is copied into the JSON array before the list is freed below.
      paths.push_back(static_cast<const char*>(it->data));
    }
    g_slist_free_full(files, g_free);
    // Without multiple, only the first filename is used, and an accept with no files answers null.
    if (pending->multiple) {
      result = paths;
    } else if (!paths.empty()) {
      result = paths.front();
    }
  }
  // The answer is called before the chooser and the record are released, and the record is deleted
  // last because it owns both.
  pending->answer(CallResult::success(result));
  g_object_unref(pending->chooser);
  delete pending;
}

// The record lives until on_response frees it.
void run(GtkFileChooserNative* chooser, bool multiple, Answer answer) {
  auto* pending = new PendingDialog{chooser, multiple, std::move(answer)};
  g_signal_connect(chooser, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace

// A present key of the wrong type, or args that are not an object, make json::value throw. Filters
// are ignored when choosing a folder.
void open_dialog(GtkWindow* parent, const nlohmann::json& args, Answer answer) {
  const bool directory = args.value("directory", false);
  const bool multiple = args.value("multiple", false);
  const std::string title = args.value("title", std::string(directory ? "Open Folder" : "Open"));
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title.c_str(), parent,
      directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr,
      nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), multiple);
  if (!directory) add_filters(GTK_FILE_CHOOSER(chooser), args.value("filters", nlohmann::json()));
  run(chooser, multiple, std::move(answer));
}

void save_dialog(GtkWindow* parent, const nlohmann::json& args, Answer answer) {
  const std::string title = args.value("title", std::string("Save"));
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  const std::string default_path = args.value("default_path", std::string());
  // "/home/u/a.txt" sets the folder to "/home/u" and the name to "a.txt". A relative "notes/a.txt"
  // sets only the name "a.txt".
  if (!default_path.empty()) {
    gchar* dir = g_path_get_dirname(default_path.c_str());
    gchar* base = g_path_get_basename(default_path.c_str());
    if (g_path_is_absolute(default_path.c_str())) {
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), dir);
    }
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), base);
    g_free(dir);
    g_free(base);
  }
  add_filters(GTK_FILE_CHOOSER(chooser), args.value("filters", nlohmann::json()));
  run(chooser, false, std::move(answer));
}

}  // namespace korvel::gtk
