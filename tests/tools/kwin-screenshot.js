// gjs kwin-screenshot.js FILE [X Y W H]: the screen, or an area, as KWin
// draws it, through its screenshot interface: KWin writes the raw pixels to a
// pipe we hand it and answers with their size and format; ImageMagick turns
// them into FILE (a PNG).
const {Gio, GLib} = imports.gi;
const [file, ...area] = ARGV;
// KWin writes the pixels, after it answers, to the file we hand it.
const raw = `${file}.bgra`;
const output = Gio.File.new_for_path(raw).replace(null, false, Gio.FileCreateFlags.NONE, null);
const fds = new Gio.UnixFDList();
fds.append(output.get_fd());
const options = {'native-resolution': new GLib.Variant('b', true)};
const [method, args] = area.length === 4
    ? ['CaptureArea', new GLib.Variant('(iiuua{sv}h)', [...area.map(Number), options, 0])]
    : ['CaptureActiveScreen', new GLib.Variant('(a{sv}h)', [options, 0])];
const bus = Gio.DBus.session;
const loop = new GLib.MainLoop(null, false);
let status = 1;
let meta = null, waited = 0;
// Done once the file holds every row.
function convert() {
    const size = Gio.File.new_for_path(raw).query_info('standard::size', 0, null).get_size();
    if (size < meta.stride * meta.height) {
        if (++waited > 200) {
            printerr('kwin-screenshot: KWin wrote no image');
            loop.quit();
            return GLib.SOURCE_REMOVE;
        }
        return GLib.SOURCE_CONTINUE;
    }
    // ImageMagick reads BGRA rows (QImage's 32-bit formats on a little-endian
    // machine) of the stride's width, cropped to the image's.
    const [, , , wait] = GLib.spawn_sync(null, ['convert', '-size', `${meta.stride / 4}x${meta.height}`,
        '-depth', '8', `bgra:${raw}`, '-crop', `${meta.width}x${meta.height}+0+0`, '+repage',
        '-alpha', 'off', file], null, GLib.SpawnFlags.SEARCH_PATH, null);
    status = wait === 0 ? 0 : 1;
    loop.quit();
    return GLib.SOURCE_REMOVE;
}
bus.call_with_unix_fd_list('org.kde.KWin', '/org/kde/KWin/ScreenShot2', 'org.kde.KWin.ScreenShot2',
    method, args, null, Gio.DBusCallFlags.NONE, 10000, fds, null, (conn, res) => {
        try {
            const [reply] = conn.call_with_unix_fd_list_finish(res);
            const [results] = reply.deepUnpack();
            meta = {};
            for (const k of ['width', 'height', 'stride', 'format'])
                meta[k] = results[k].deepUnpack();
            GLib.timeout_add(GLib.PRIORITY_DEFAULT, 25, convert);
        } catch (e) {
            printerr(`kwin-screenshot: ${e.message}`);
            loop.quit();
        }
    });
loop.run();
output.close(null);
GLib.unlink(raw);
imports.system.exit(status);
