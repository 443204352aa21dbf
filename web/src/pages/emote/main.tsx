import { mount_page } from "../../shell/page";
import "./emote.css";
import { EmoteCanvas } from "./EmoteCanvas";

mount_page(<EmoteCanvas />);
