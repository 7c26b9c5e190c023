// kibbo-webview: the editor's web view, as a program of its own.
//
//   kibbo-webview --root <page address> --control <fd> --parent <pid>
//
// The editor starts this program (exec, never a fork of the host), embeds the window it reports
// with the XEmbed protocol, and drives it over one socket (the control descriptor): each line is
// one message.
//
//   editor → view   "load <address>"   open an address (subject to the navigation rule)
//                   "focus"            give the page the keyboard focus
//                   "quit"             end
//   view → editor   "window <id>"      the X window to embed, once
//                   "loaded <address>" a page finished loading
//                   "refused <address>" a navigation the rule turned away
//                   "restarted"        the web engine's page process died and the page reloads
//
// Sizing and mapping travel through XEmbed itself (the editor resizes and maps the window).
// The program blocks in its GTK main loop and costs nothing while the page is idle. It ends
// when told to, when the socket closes, or when its parent dies; the web engine's own
// processes end with it.
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <glib-unix.h>
#include <webkit2/webkit2.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/NavigationRule.h"

namespace
{
struct View
{
    std::string root;
    int control = -1;
    std::string received;            // bytes read but not yet a whole line
    WebKitWebView* web = nullptr;
    GtkWidget* plug = nullptr;
    int restarts = 0;
};

void tell (const View& view, const std::string& line)
{
    const auto text = line + "\n";
    for (size_t done = 0; done < text.size();)
    {
        const auto n = write (view.control, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;   // the editor is gone; the read side notices and ends the loop
        done += (size_t) n;
    }
}

void quit()
{
    if (gtk_main_level() > 0)
        gtk_main_quit();
}

void handle (View& view, const std::string& line)
{
    if (line.rfind ("load ", 0) == 0)
        webkit_web_view_load_uri (view.web, line.substr (5).c_str());   // the rule applies in decide-policy
    else if (line == "focus")
        gtk_widget_grab_focus (GTK_WIDGET (view.web));
    else if (line == "quit")
        quit();
}

gboolean controlReadable (gint fd, GIOCondition, gpointer data)
{
    auto& view = *static_cast<View*> (data);
    char buffer[4096];
    const auto n = read (fd, buffer, sizeof (buffer));

    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return G_SOURCE_CONTINUE;

    if (n <= 0)
    {
        quit();   // the editor closed the socket, or its process died
        return G_SOURCE_REMOVE;
    }

    view.received.append (buffer, (size_t) n);

    // An address is short; anything longer than this without a line end is not ours.
    if (view.received.size() > 65536)
    {
        quit();
        return G_SOURCE_REMOVE;
    }

    for (auto end = view.received.find ('\n'); end != std::string::npos; end = view.received.find ('\n'))
    {
        const auto line = view.received.substr (0, end);
        view.received.erase (0, end + 1);
        handle (view, line);
    }
    return G_SOURCE_CONTINUE;
}

gboolean decidePolicy (WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    auto& view = *static_cast<View*> (data);

    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    {
        webkit_policy_decision_ignore (decision);
        return TRUE;
    }

    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
    {
        auto* action = webkit_navigation_policy_decision_get_navigation_action (WEBKIT_NAVIGATION_POLICY_DECISION (decision));
        const char* uri = webkit_uri_request_get_uri (webkit_navigation_action_get_request (action));
        const std::string address = uri != nullptr ? uri : "";

        if (kibbo::isAllowedNavigation (address, view.root))
            return FALSE;   // the engine's default: go ahead

        webkit_policy_decision_ignore (decision);
        tell (view, "refused " + address);
        return TRUE;
    }

    return FALSE;
}

GtkWidget* refuseNewView (WebKitWebView*, WebKitNavigationAction*, gpointer)
{
    return nullptr;   // no window opens, whatever the page asks
}

void loadChanged (WebKitWebView* web, WebKitLoadEvent event, gpointer data)
{
    if (event == WEBKIT_LOAD_FINISHED)
        if (const char* uri = webkit_web_view_get_uri (web))
            tell (*static_cast<View*> (data), std::string ("loaded ") + uri);
}

void engineEnded (WebKitWebView* web, WebKitWebProcessTerminationReason, gpointer data)
{
    auto& view = *static_cast<View*> (data);

    // A page process that keeps dying would otherwise be restarted forever.
    if (++view.restarts > 3)
        return;

    tell (view, "restarted");
    webkit_web_view_reload (web);
}

gboolean onSignal (gpointer)
{
    quit();
    return G_SOURCE_CONTINUE;
}

const char* argument (int argc, char** argv, const char* name)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp (argv[i], name) == 0)
            return argv[i + 1];
    return nullptr;
}
} // namespace

int main (int argc, char** argv)
{
    const char* root = argument (argc, argv, "--root");
    const char* control = argument (argc, argv, "--control");
    const char* parent = argument (argc, argv, "--parent");

    if (root == nullptr || control == nullptr || parent == nullptr)
    {
        std::fprintf (stderr, "usage: kibbo-webview --root <address> --control <fd> --parent <pid>\n");
        return 2;
    }

    // The host may die without closing anything (kill -9); the kernel then ends us, and the
    // socket's end of file does the same for any other way the editor goes.
    prctl (PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != (pid_t) std::atoi (parent))
        return 0;   // the parent died before the line above

    View view;
    view.root = root;
    view.control = std::atoi (control);

    // The engine's own processes must not inherit the socket: they would keep it open.
    if (fcntl (view.control, F_SETFD, FD_CLOEXEC) != 0)
        return 2;

    // The embedding is X11's; WebKit also refuses to draw into a Wayland window under X.
    gdk_set_allowed_backends ("x11");
    if (! gtk_init_check (&argc, &argv))
        return 3;

    // Nothing of the page is kept by the engine: the bridge keeps the page's storage, and a
    // cache on disk would only grow.
    auto* context = webkit_web_context_new_ephemeral();
    auto* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy (settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras (settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically (settings, FALSE);
    webkit_settings_set_enable_page_cache (settings, FALSE);

    view.web = WEBKIT_WEB_VIEW (g_object_new (WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
    g_object_unref (settings);

    g_signal_connect (view.web, "decide-policy", G_CALLBACK (decidePolicy), &view);
    g_signal_connect (view.web, "create", G_CALLBACK (refuseNewView), &view);
    g_signal_connect (view.web, "load-changed", G_CALLBACK (loadChanged), &view);
    g_signal_connect (view.web, "web-process-terminated", G_CALLBACK (engineEnded), &view);

    view.plug = gtk_plug_new (0);
    gtk_container_add (GTK_CONTAINER (view.plug), GTK_WIDGET (view.web));
    gtk_widget_show_all (view.plug);

    g_unix_fd_add (view.control, (GIOCondition) (G_IO_IN | G_IO_HUP | G_IO_ERR), controlReadable, &view);
    g_unix_signal_add (SIGTERM, onSignal, nullptr);
    g_unix_signal_add (SIGINT, onSignal, nullptr);
    g_unix_signal_add (SIGHUP, onSignal, nullptr);
    std::signal (SIGPIPE, SIG_IGN);

    tell (view, "window " + std::to_string ((unsigned long) gtk_plug_get_id (GTK_PLUG (view.plug))));

    gtk_main();

    gtk_widget_destroy (view.plug);
    g_object_unref (context);
    return 0;
}
