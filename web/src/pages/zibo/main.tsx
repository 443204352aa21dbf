import { mount_page } from "../../shell/page";
import "../../timers";
import "../../reminders";
import "./zibo.css";
import { ZiboView } from "./ZiboView";

mount_page(<ZiboView />);
