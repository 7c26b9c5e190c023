-- Drives Ardour's headless Lua session tool (ardour7-lua) for the LV2 test, one step per run:
--   KIBBO_STEP=record      a new session with one stereo track, 2 s of the dummy backend's
--                          white noise recorded on it
--   KIBBO_STEP=add-plugin  the session reopened, the plug-in inserted on the track and set from
--                          the preset named KIBBO_PRESET (a state another format saved), saved
-- KIBBO_SESSION_DIR and KIBBO_SESSION name the session; KIBBO_PLUGIN_URI the plug-in.

local step = os.getenv ("KIBBO_STEP")
local dir = os.getenv ("KIBBO_SESSION_DIR")
local name = os.getenv ("KIBBO_SESSION")

local function fail (message)
	print ("FAIL " .. message)
	os.exit (1)
end

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
if not backend then fail ("no dummy audio backend") end
backend:set_device_name ("Uniform White Noise")
backend:set_buffer_size (512)

if step == "record" then
	if not create_session (dir, name, 48000) then fail ("could not create the session") end
	local tracks = Session:new_audio_track (2, 2, nil, 1, "kibbo", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	local track = tracks:front ()
	track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
	Session:maybe_enable_record (false)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	-- Two seconds of the session's own time: on a busy machine the transport starts late.
	local waited = 0
	while Session:transport_sample () < 2 * 48000 and waited < 30000 do
		ARDOUR.LuaAPI.usleep (20000)
		waited = waited + 20
	end
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	while Session:transport_rolling () and waited < 40000 do
		ARDOUR.LuaAPI.usleep (20000)
		waited = waited + 20
	end
	ARDOUR.LuaAPI.usleep (200000)
	if track:playlist ():region_list ():size () ~= 1 then fail ("nothing was recorded") end
elseif step == "add-plugin" then
	if not load_session (dir, name) then fail ("could not load the session") end
	local track = Session:get_tracks ():table ()[1]
	-- Nothing on the input, and the take played as recorded (no fades at its ends), so what the
	-- plug-in hears is exactly the take.
	track:input ():disconnect_all (nil)
	for region in track:to_track ():playlist ():region_list ():iter () do
		region:to_audioregion ():set_fade_in_active (false)
		region:to_audioregion ():set_fade_out_active (false)
	end
	local insert = ARDOUR.LuaAPI.new_plugin (Session, os.getenv ("KIBBO_PLUGIN_URI"), ARDOUR.PluginType.LV2, "")
	if insert:isnil () then fail ("the LV2 plug-in was not found") end
	track:add_processor_by_index (insert, 0, nil, true)
	local plugin = insert:to_insert ():plugin (0)
	local preset = plugin:preset_by_label (os.getenv ("KIBBO_PRESET"))
	if not preset then fail ("no preset " .. os.getenv ("KIBBO_PRESET")) end
	if not plugin:load_preset (preset) then fail ("the preset did not load") end
	print ("PLUGIN " .. plugin:name ())
	ARDOUR.LuaAPI.usleep (300000)
else
	fail ("unknown step " .. tostring (step))
end

Session:save_state ("", false, false, false, false, false)
close_session ()
print ("DONE " .. step)
quit ()
