import { mount_page } from "../../shell/page";
import "./roam.css";
import { RoamWalker } from "./RoamWalker";

mount_page(<RoamWalker />);
